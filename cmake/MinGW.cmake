# The toolchain that builds for 64-bit Windows on Linux.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../Simulators/run-wine)

# The libraries that are headers alone serve any system. They are linked into a folder of their own, which keeps the C
# library of Linux out of the compiler's sight.
set(sysroot ${CMAKE_BINARY_DIR}/sysroot)
file(MAKE_DIRECTORY ${sysroot}/include)
foreach(headers IN ITEMS boost CL ffnvcodec stb xxhash.h)
    file(CREATE_LINK /usr/include/${headers} ${sysroot}/include/${headers} SYMBOLIC)
endforeach()
list(APPEND CMAKE_SYSTEM_PREFIX_PATH /)

set(CMAKE_FIND_ROOT_PATH ${sysroot} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program and DLL has the compiler's runtime inside it. What that runtime keeps, such as the exception being
# handled and the standard streams' locale, is therefore not shared between them.
foreach(kind IN ITEMS EXE MODULE SHARED)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT -static)
endforeach()
