# What every target of the project is compiled with, and where its output goes.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Programs sit together, so that one PTX folder serves them all.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Werror)

# Assertions name their files from the root of the project.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(ZURAVER_SANITIZERS)
    add_compile_options(-fsanitize=${ZURAVER_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ZURAVER_SANITIZERS})
endif()

# The fuzzers share the build that has AddressSanitizer, and are guided by the coverage of the library's code.
if(ZURAVER_SANITIZERS MATCHES address AND CMAKE_CXX_COMPILER_ID STREQUAL Clang)
    set(ZURAVER_CAN_FUZZ ON)
endif()

# The suffix of the source files that hold this system's calls: Files_Linux.cpp, Files_Windows.cpp.
set(ZURAVER_OS ${CMAKE_SYSTEM_NAME})

if(WIN32)
    set(CMAKE_SHARED_LIBRARY_PREFIX "")
    set(CMAKE_SHARED_MODULE_PREFIX "")
    add_compile_definitions(WIN32_LEAN_AND_MEAN)
endif()

# For the code of a shared library. g++ makes inline variables unique symbols, and Linux unloads no library that has one.
set(ZURAVER_UNLOADABLE $<$<AND:$<PLATFORM_ID:Linux>,$<CXX_COMPILER_ID:GNU>>:-fno-gnu-unique>)

# zuraver_limit_exports(<target> <namespace>...)
#
# The standard library and Boost make their templates visible whatever the preset says. This leaves only what is marked
# for export within the namespaces, and outside any namespace. A DLL exports nothing else to begin with.
function(zuraver_limit_exports target)
    if(WIN32)
        return()
    endif()
    set(patterns "_Z[0-9]*;")
    foreach(namespace IN LISTS ARGN)
        string(LENGTH ${namespace} length)
        set(name ${length}${namespace})
        # Functions and constants; const members; type information and virtual tables; thunks.
        string(APPEND patterns " _ZN${name}*; _ZNK${name}*; _ZT?N${name}*; _ZT[hv]*_N${name}*; _ZT[hv]*_NK${name}*;")
    endforeach()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(CONFIGURE OUTPUT ${script} CONTENT "{ global: @patterns@ local: *; };\n" @ONLY)
    target_link_options(${target} PRIVATE LINKER:--version-script=${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
