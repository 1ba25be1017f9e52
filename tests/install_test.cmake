# Installing twice: the program lands in bin/ with the sample pattern file the
# first time, the manual page in share/man/man1 and the bash completion in
# share/bash-completion/completions; a pattern file the user has edited
# survives the second.
# Run with -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0 OR NOT EXISTS "${PREFIX}/bin/teko" OR NOT EXISTS "${PREFIX}/bin/teko.cfg"
   OR NOT EXISTS "${PREFIX}/share/man/man1/teko.1" OR NOT EXISTS "${PREFIX}/share/bash-completion/completions/teko")
  message(FATAL_ERROR "first install did not give bin/teko, bin/teko.cfg, share/man/man1/teko.1 and share/bash-completion/completions/teko")
endif()
# The Debian package's layout is for cpack alone.
if(EXISTS "${PREFIX}/usr" OR EXISTS "${PREFIX}/etc" OR EXISTS "${PREFIX}/lib")
  message(FATAL_ERROR "a plain install put files of the Debian package's layout under the prefix")
endif()
file(WRITE "${PREFIX}/bin/teko.cfg" ">mine\r\n")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
file(READ "${PREFIX}/bin/teko.cfg" kept HEX)
file(REMOVE_RECURSE "${PREFIX}")
if(NOT result EQUAL 0 OR NOT kept STREQUAL "3e6d696e650d0a")
  message(FATAL_ERROR "second install replaced the user's pattern file")
endif()
