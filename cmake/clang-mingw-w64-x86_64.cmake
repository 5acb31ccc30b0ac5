# Cross-compiling for 64-bit Windows with Debian's clang and lld, against the MinGW-w64 runtime
# and GCC-MinGW's libstdc++ (posix thread model): the same headers, import libraries and DLLs as
# cmake/mingw-w64-x86_64.cmake, compiled faster. Used for Qt itself (tools/windows-qt.sh) and,
# chained from Qt's own qt.toolchain.cmake, for the project (tools/windows.sh): a Qt built by
# clang and a project built by g++ do not mix.
#
# Debian 12's clang does not find GCC-MinGW's libstdc++ by itself (its folder, 12-posix, is not
# a version number), so its headers and libraries are named here; libstdc++ of the posix model
# calls winpthreads, which g++ links by itself and clang does not. GCC for MinGW-w64 makes
# thread-local variables emulated ones (libstdc++'s own too, such as std::call_once's), which
# clang makes native unless told.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(LABELIMPORT_MINGW_TRIPLET x86_64-w64-mingw32)
set(LABELIMPORT_MINGW_SYSROOT /usr/${LABELIMPORT_MINGW_TRIPLET})
set(LABELIMPORT_MINGW_GCC /usr/lib/gcc/${LABELIMPORT_MINGW_TRIPLET}/12-posix)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${LABELIMPORT_MINGW_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${LABELIMPORT_MINGW_TRIPLET})
set(CMAKE_RC_COMPILER ${LABELIMPORT_MINGW_TRIPLET}-windres)
set(CMAKE_AR /usr/bin/${LABELIMPORT_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${LABELIMPORT_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

set(CMAKE_SYSROOT ${LABELIMPORT_MINGW_SYSROOT})
set(CMAKE_C_FLAGS_INIT -femulated-tls)
set(CMAKE_CXX_FLAGS_INIT -femulated-tls)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${LABELIMPORT_MINGW_GCC}/include/c++
    ${LABELIMPORT_MINGW_GCC}/include/c++/${LABELIMPORT_MINGW_TRIPLET}
    ${LABELIMPORT_MINGW_GCC}/include/c++/backward)
# Where MinGW-w64's runtime DLLs are (libstdc++-6, libgcc_s_seh-1, libwinpthread-1), for the
# package (cmake/Windows.cmake).
set(LABELIMPORT_MINGW_RUNTIME_DIRS ${LABELIMPORT_MINGW_GCC} ${LABELIMPORT_MINGW_SYSROOT}/lib)

foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -L${LABELIMPORT_MINGW_GCC} -lpthread")
endforeach()

# Libraries and headers come from the MinGW sysroot (and Qt's prefix, which Qt's toolchain
# file adds); programs run during the build are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH ${LABELIMPORT_MINGW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
