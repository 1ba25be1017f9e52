# Run by CPack after it made the Debian package: sets the package's
# Installed-Size to what dpkg-gencontrol would measure, which CPack does not.
# CPack adds up st_size over its files, so a directory counts 4 KiB and the
# link /usr/bin/teko the whole program once more; dpkg-gencontrol counts
# 1 KiB for each directory and each file and link its own size rounded up to
# whole KiB, the top directory included. The package is unpacked with
# dpkg-deb, its control file mended and packed again with dpkg-deb, the
# files as they were.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not unpack ${package} to set its Installed-Size (on Debian: apt-get install dpkg)")
  endif()

  set(kib 1)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK "${tree}/${entry}")
      file(READ_SYMLINK "${tree}/${entry}" target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY "${tree}/${entry}")
      set(bytes 1024)
    else()
      file(SIZE "${tree}/${entry}" bytes)
    endif()
    math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
  endforeach()

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+\n" "\\1Installed-Size: ${kib}\n" mended "${control}")
  if(mended STREQUAL control AND NOT control MATCHES "(^|\n)Installed-Size: ${kib}\n")
    message(FATAL_ERROR "no Installed-Size in the control file of ${package}")
  endif()
  file(WRITE "${tree}/DEBIAN/control" "${mended}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${package}"
                  RESULT_VARIABLE failed OUTPUT_QUIET)
  file(REMOVE_RECURSE "${tree}")
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not pack ${package} again")
  endif()
endforeach()
