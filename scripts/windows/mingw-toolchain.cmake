# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads:
# std::thread and the coroutines' library need them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BOTICEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BOTICEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BOTICEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${BOTICEL_MINGW}-windres)
set(CMAKE_AR ${BOTICEL_MINGW}-gcc-ar-posix)
set(CMAKE_RANLIB ${BOTICEL_MINGW}-gcc-ranlib-posix)

# Libraries and packages of the target only from the MinGW sysroot and the
# cache prefix (CMAKE_PREFIX_PATH); programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${BOTICEL_MINGW})
if(DEFINED ENV{BOTICEL_WINDOWS_PREFIX})
    list(APPEND CMAKE_FIND_ROOT_PATH $ENV{BOTICEL_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
