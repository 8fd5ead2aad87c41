# cmake -DBUILD=<build folder> -DWORK=<scratch folder> -DCOMPILER=<C++ compiler> -DHAS_INTEL_ENCODER=<0 or 1>
#       [-DTOOLCHAIN=<file> -DEMULATOR=<program> -DSUFFIX=<of an executable>] -P Check.cmake
#
# Installs the package, moves it, and builds and runs a host that knows nothing but the package.

cmake_minimum_required(VERSION 3.25)

macro(run)
    execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endmacro()

file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/installed OUTPUT_QUIET)
file(RENAME ${WORK}/installed ${WORK}/moved)
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/Host -B ${WORK}/host -G Ninja
    -DCMAKE_PREFIX_PATH=${WORK}/moved -DCMAKE_CXX_COMPILER=${COMPILER}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_CXX_FLAGS=-DHAS_INTEL_ENCODER=${HAS_INTEL_ENCODER})
run(${CMAKE_COMMAND} --build ${WORK}/host)
if(SUFFIX AND NOT (EXISTS ${WORK}/host/Zuraver.dll AND EXISTS ${WORK}/host/ZuraverPlatform.dll))
    message(FATAL_ERROR "The host would run with the DLLs of the build, not those of the package")
endif()
foreach(profile intel cuda)
    run(${BUILD}/bin/simulate ${profile} ${EMULATOR} ${WORK}/host/Host${SUFFIX})
endforeach()
