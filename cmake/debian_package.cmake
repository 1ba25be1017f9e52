# The Debian package, made by `cpack -G DEB` in the build tree. It lays the
# files out as Debian does: the program in /usr/lib/teko with /usr/bin/teko a
# link to it, and beside the program, where it looks for its pattern file, a
# link to the conffile /etc/teko/teko.cfg, so dpkg keeps the user's edits on
# upgrade. That layout is a component of its own, left out of a plain
# `cmake --install` (bin/teko with bin/teko.cfg beside it), rather than a
# configure option: one build tree, the one the tests ran in, gives both.

set(teko_deb_files ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${teko_deb_files})
file(CREATE_LINK ../lib/teko/teko ${teko_deb_files}/teko SYMBOLIC)
file(CREATE_LINK /etc/teko/teko.cfg ${teko_deb_files}/teko.cfg SYMBOLIC)
file(WRITE ${teko_deb_files}/conffiles "/etc/teko/teko.cfg\n")

# The copyright file in Debian's machine-readable form, its terms taken from
# LICENSE.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE teko_licence)
if(NOT teko_licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE does not open with its title and copyright line")
endif()
set(teko_copyright_holder "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" teko_terms "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " teko_terms " ${teko_terms}")
file(WRITE ${teko_deb_files}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: teko\n\n"
  "Files: *\nCopyright: ${teko_copyright_holder}\nLicense: Expat\n${teko_terms}\n")

# Debian wants the manual page and the changelog compressed to the full and
# without a time stamp, so that the package is the same each time it is made.
set(teko_deb_gzipped)
foreach(source doc/teko.1 packaging/debian/changelog)
  get_filename_component(name ${source} NAME)
  if(name STREQUAL "changelog")
    set(name changelog.Debian)
  endif()
  add_custom_command(OUTPUT ${teko_deb_files}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${teko_deb_files}/${name}
    COMMAND gzip -9nf ${teko_deb_files}/${name}
    DEPENDS ${source} VERBATIM)
  list(APPEND teko_deb_gzipped ${teko_deb_files}/${name}.gz)
endforeach()
add_custom_target(teko_deb_files ALL DEPENDS ${teko_deb_gzipped})

install(TARGETS teko RUNTIME DESTINATION usr/lib/teko COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${teko_deb_files}/teko.cfg DESTINATION usr/lib/teko COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${teko_deb_files}/teko DESTINATION usr/bin COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${TEKO_SAMPLE_PATTERNS} DESTINATION etc/teko COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${teko_deb_files}/teko.1.gz DESTINATION usr/share/man/man1 COMPONENT deb EXCLUDE_FROM_ALL)
# Where Debian's bash-completion loads it from (its completionsdir).
install(FILES packaging/bash-completion/teko DESTINATION usr/share/bash-completion/completions
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${teko_deb_files}/copyright ${teko_deb_files}/changelog.Debian.gz
        DESTINATION usr/share/doc/teko COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_CURRENT_BINARY_DIR};TEKO;deb;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_NAME teko)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TEKO developers <teko@example.org>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_installed_size.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${teko_deb_files}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "delete registered prompt lines from Shift_JIS text logs")
set(CPACK_PACKAGE_DESCRIPTION
  "TEKO cleans a saved communication log in place: it deletes every line that
begins with one of the line beginnings registered in /etc/teko/teko.cfg, such
as a >next prompt saved once per screen, and the empty line right after
each, reports every deleted line, and keeps the original under a .SAV backup
name. Text is handled as bytes, so Shift_JIS logs pass through unchanged, and
a run that fails in any way leaves the log whole.")
