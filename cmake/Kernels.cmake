# Builds each kernel text twice: into a PTX file for CUDA, and into OpenCL C text that is embedded in a program.
# Docs/Kernels.md describes the texts.

# Kernels are not code for the target system, so a cross-build uses the build machine's clang too.
find_program(ZURAVER_KERNEL_COMPILER NAMES clang-14 clang NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(ZURAVER_PTX_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/PTX)
set(ZURAVER_KERNEL_WARNINGS -Wall -Wextra -Wshadow -Wdouble-promotion -Werror)

# zuraver_add_kernel_module(<name> SOURCE <file> [OPENCL_NAMES <name>...] [CUDA_ONLY | OPENCL_ONLY]
#                           [DEFINES <macro>[=<value>]...])
#
# Makes a kernel text one of the library's modules: PTX/<name>.ptx on CUDA, and on OpenCL the built-in module <name>,
# or one for each of OPENCL_NAMES. A .cu file is always CUDA_ONLY.
function(zuraver_add_kernel_module name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "CUDA_ONLY;OPENCL_ONLY" SOURCE "OPENCL_NAMES;DEFINES")
    if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCE)
        message(FATAL_ERROR "Kernel module ${name}: no SOURCE, or unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_OPENCL_NAMES)
        set(arg_OPENCL_NAMES ${name})
    endif()
    cmake_path(ABSOLUTE_PATH arg_SOURCE NORMALIZE)

    # A rule belongs to the folder that makes it, so all are left to the folder of the target.
    set_property(GLOBAL PROPERTY ZURAVER_KERNEL_INPUT_${name} ${arg_SOURCE} ${arg_DEFINES})
    if(NOT arg_OPENCL_ONLY)
        set_property(GLOBAL APPEND PROPERTY ZURAVER_CUDA_MODULES ${name})
    endif()
    if(NOT arg_CUDA_ONLY AND NOT arg_SOURCE MATCHES "\\.cu$")
        set_property(GLOBAL APPEND PROPERTY ZURAVER_OPENCL_MODULES ${arg_OPENCL_NAMES})
        foreach(module IN LISTS arg_OPENCL_NAMES)
            set_property(GLOBAL PROPERTY ZURAVER_OPENCL_TEXT_${module} ${name})
        endforeach()
    endif()
endfunction()

# zuraver_finish_kernel_modules(<target>)
#
# Called in the folder of <target>, after the last module. Adds ZV::AddBuiltInKernelSources to it, and makes it depend
# on the new target ZuraverKernels, which builds the PTX files and lists them in its property PTX_FILES.
function(zuraver_finish_kernel_modules target)
    get_property(modules GLOBAL PROPERTY ZURAVER_CUDA_MODULES)
    set(ptx_files)
    foreach(module IN LISTS modules)
        get_property(input GLOBAL PROPERTY ZURAVER_KERNEL_INPUT_${module})
        _zuraver_compile_ptx(ptx ${module} ${input})
        list(APPEND ptx_files ${ptx})
    endforeach()
    add_custom_target(ZuraverKernels ALL DEPENDS ${ptx_files})
    set_target_properties(ZuraverKernels PROPERTIES PTX_FILES "${ptx_files}")
    add_dependencies(${target} ZuraverKernels)

    get_property(modules GLOBAL PROPERTY ZURAVER_OPENCL_MODULES)
    list(SORT modules)
    set(texts)
    set(definitions)
    set(registrations)
    foreach(module IN LISTS modules)
        get_property(text GLOBAL PROPERTY ZURAVER_OPENCL_TEXT_${module})
        if(NOT text IN_LIST texts)
            list(APPEND texts ${text})
            get_property(input GLOBAL PROPERTY ZURAVER_KERNEL_INPUT_${text})
            _zuraver_embed_opencl(${target} ${text} ${input})
            string(APPEND definitions "const char* const k${text}[] = {\n#include \"${text}.cl.inc\"\n};\n")
        endif()
        string(APPEND registrations "    AddModule(sources, \"${module}\", k${text});\n")
    endforeach()

    set(source ${CMAKE_CURRENT_BINARY_DIR}/Kernels/BuiltInKernelSources.cpp)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BuiltInKernelSources.cpp.in ${source} @ONLY)
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS -Wno-overlength-strings)
endfunction()

# zuraver_target_kernel(<target> <name> SOURCE <file> [DEFINES <macro>[=<value>]...])
#
# Builds a program's own kernel text, which the library neither registers nor installs: PTX/<name>.ptx, and the file
# "<name>.cl.inc", a list of string literals that the target's sources include between the braces of an array.
function(zuraver_target_kernel target name)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" SOURCE DEFINES)
    cmake_path(ABSOLUTE_PATH arg_SOURCE NORMALIZE)
    _zuraver_compile_ptx(ptx ${name} ${arg_SOURCE} ${arg_DEFINES})
    _zuraver_embed_opencl(${target} ${name} ${arg_SOURCE} ${arg_DEFINES})
    target_sources(${target} PRIVATE ${ptx})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/Kernels)
endfunction()

# The preprocessor's options for both forms. The further arguments are macro definitions.
function(_zuraver_kernel_options result)
    list(TRANSFORM ARGN PREPEND -D OUTPUT_VARIABLE defines)
    set(${result} -nostdinc -I${PROJECT_SOURCE_DIR}/API/Inc -I${PROJECT_SOURCE_DIR}/Inc
        "-isystem$<JOIN:$<TARGET_PROPERTY:Boost::headers,INTERFACE_INCLUDE_DIRECTORIES>,$<SEMICOLON>-isystem>"
        ${defines} PARENT_SCOPE)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Kernels)
endfunction()

function(_zuraver_compile_ptx result name source)
    _zuraver_kernel_options(options ${ARGN})
    set(ptx ${ZURAVER_PTX_DIRECTORY}/${name}.ptx)
    set(depfile ${CMAKE_CURRENT_BINARY_DIR}/Kernels/${name}.ptx.d)
    # The driver compiles PTX for any later device. The CUDA path leads nowhere, so that a toolkit that happens to be
    # installed cannot raise the PTX version beyond old drivers.
    add_custom_command(OUTPUT ${ptx}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ZURAVER_PTX_DIRECTORY}
        COMMAND ${ZURAVER_KERNEL_COMPILER} -x cuda -std=c++17 --cuda-device-only --cuda-gpu-arch=sm_20 -nocudainc
                -nocudalib --cuda-path=${CMAKE_CURRENT_BINARY_DIR}/Kernels -O3 -fno-strict-aliasing
                ${ZURAVER_KERNEL_WARNINGS} ${options} -MD -MF ${depfile} -MT ${ptx} -S ${source} -o ${ptx}
        DEPENDS ${source}
        DEPFILE ${depfile}
        COMMENT "Compiling the CUDA module ${name}"
        COMMAND_EXPAND_LISTS VERBATIM)
    set(${result} ${ptx} PARENT_SCOPE)
endfunction()

function(_zuraver_embed_opencl target name source)
    _zuraver_kernel_options(options ${ARGN})
    set(text ${CMAKE_CURRENT_BINARY_DIR}/Kernels/${name}.cl)
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedKernel.cmake)
    # The text is preprocessed as plain C, which leaves OpenCL's own macros to the device's compiler. It is then
    # checked as OpenCL C, so that a mistake fails the build and not the first launch.
    add_custom_command(OUTPUT ${text}.inc
        BYPRODUCTS ${text} ${text}.i
        COMMAND ${ZURAVER_KERNEL_COMPILER} -x c -undef -E -fuse-line-directives ${options}
                -DZV_BEGIN_16F=ZV_BEGIN_16F -MD -MF ${text}.d -MT ${text}.inc ${source} -o ${text}.i
        COMMAND ${CMAKE_COMMAND} -DTEXT=${text} -DROOT=${PROJECT_SOURCE_DIR} -P ${script}
        COMMAND ${ZURAVER_KERNEL_COMPILER} -x cl -cl-std=CL1.2 --target=spir64 -fsyntax-only
                ${ZURAVER_KERNEL_WARNINGS} -Wno-unused-function -Wno-unused-const-variable
                -DZV_OPENCL_SUPPORTS_16F ${text}
        DEPENDS ${source} ${script}
        DEPFILE ${text}.d
        COMMENT "Embedding the OpenCL module ${name}"
        COMMAND_EXPAND_LISTS VERBATIM)
    target_sources(${target} PRIVATE ${text}.inc)
endfunction()
