# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model, which Qt
# needs): g++-mingw-w64-x86-64-posix. Used for Qt itself (tools/windows-qt.sh) and, chained
# from Qt's own qt.toolchain.cmake, for the project (tools/windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(LABELIMPORT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LABELIMPORT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LABELIMPORT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LABELIMPORT_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW sysroot (and Qt's prefix, which Qt's toolchain
# file adds); programs run during the build are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${LABELIMPORT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
