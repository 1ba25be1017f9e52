# The Debian package as `cpack -G DEB` makes it from this tree: its
# Installed-Size is what dpkg-gencontrol measures over the files it unpacks
# (1 KiB for each directory, the top one too, and each file and link its size
# rounded up to whole KiB), and it holds the bash completion where
# bash-completion loads it from. Skips where the Debian tools are missing.
# Run with -DCPACK=<cpack> -DBUILD_DIR=<build tree> -DSCRATCH=<scratch directory>.
foreach(tool dpkg-deb dpkg-shlibdeps find)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message("skipped: no ${tool} here to make or read a Debian package (on Debian: apt-get install dpkg-dev)")
    return()
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${SCRATCH}" WORKING_DIRECTORY "${BUILD_DIR}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
file(GLOB package "${SCRATCH}/teko_*.deb")
if(failed OR NOT package)
  message(FATAL_ERROR "cpack -G DEB made no package:\n${said}")
endif()

execute_process(COMMAND dpkg-deb -f "${package}" Installed-Size OUTPUT_VARIABLE declared OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg-deb -x "${package}" "${SCRATCH}/tree" RESULT_VARIABLE failed)
# Type and size of every entry, links not followed: find's own view.
execute_process(COMMAND find "${SCRATCH}/tree" -printf "%y %s\\n" OUTPUT_VARIABLE entries)
string(REPLACE "\n" ";" entries "${entries}")
set(measured 0)
foreach(entry IN LISTS entries)
  if(entry MATCHES "^([a-z]) ([0-9]+)$")
    if(CMAKE_MATCH_1 STREQUAL "f" OR CMAKE_MATCH_1 STREQUAL "l")
      math(EXPR measured "${measured} + (${CMAKE_MATCH_2} + 1023) / 1024")
    else()
      math(EXPR measured "${measured} + 1")
    endif()
  endif()
endforeach()
set(completion_found FALSE)
if(EXISTS "${SCRATCH}/tree/usr/share/bash-completion/completions/teko")
  set(completion_found TRUE)
endif()
file(REMOVE_RECURSE "${SCRATCH}")
if(failed OR NOT declared STREQUAL measured)
  message(FATAL_ERROR "the package declares Installed-Size: ${declared}; its files measure ${measured} KiB")
endif()
if(NOT completion_found)
  message(FATAL_ERROR "the package has no usr/share/bash-completion/completions/teko")
endif()
