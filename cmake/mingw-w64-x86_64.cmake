# Cross-building TEKO.EXE for 64-bit Windows with Debian's mingw-w64
# (package g++-mingw-w64-x86-64). The program is linked statically, so it
# needs no DLL beyond the system's own. Tests run under wine when it is there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TEKO_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which GCC 12 has only
# there. TEKO itself starts no thread.
find_program(CMAKE_C_COMPILER NAMES ${TEKO_MINGW_TRIPLET}-gcc-posix ${TEKO_MINGW_TRIPLET}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${TEKO_MINGW_TRIPLET}-g++-posix ${TEKO_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${TEKO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TEKO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into the executable itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TEKO_WINE NAMES wine wine64 wine-stable)
if(TEKO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TEKO_WINE})
endif()
