# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 GCC (posix thread model, which Qt
# needs): g++-mingw-w64-x86-64-posix. The Windows build uses cmake/clang-mingw-w64-x86_64.cmake
# instead, which compiles the same code against the same runtime faster; this one is the way
# back, for Qt (`toolchain=` of tools/windows-qt.sh, with a new recipe) and the project
# (WINENV_TOOLCHAIN of tools/windows-env.sh) together.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(LABELIMPORT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LABELIMPORT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LABELIMPORT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LABELIMPORT_MINGW_TRIPLET}-windres)

# Where MinGW-w64's runtime DLLs are, for the package (cmake/Windows.cmake).
set(LABELIMPORT_MINGW_RUNTIME_DIRS /usr/lib/gcc/${LABELIMPORT_MINGW_TRIPLET}/12-posix
    /usr/${LABELIMPORT_MINGW_TRIPLET}/lib)

# Libraries and headers come from the MinGW sysroot (and Qt's prefix, which Qt's toolchain
# file adds); programs run during the build are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${LABELIMPORT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
