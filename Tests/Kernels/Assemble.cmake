# cmake -DFOLDER=<folder> -DARCHITECTURE=sm_<n> -DOUTPUT=<scratch file> -P Assemble.cmake
#
# Has NVIDIA's own assembler build every PTX file of the folder.

cmake_minimum_required(VERSION 3.25)

find_program(ptxas ptxas PATHS ENV CUDA_PATH /usr/local/cuda PATH_SUFFIXES bin)
if(NOT ptxas)
    message("Skipped: ptxas is not installed")
    return()
endif()

file(GLOB modules ${FOLDER}/*.ptx)
if(NOT modules)
    message(FATAL_ERROR "There is no PTX file in ${FOLDER}")
endif()

foreach(module IN LISTS modules)
    execute_process(COMMAND ${ptxas} --gpu-name ${ARCHITECTURE} ${module} --output-file ${OUTPUT}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
