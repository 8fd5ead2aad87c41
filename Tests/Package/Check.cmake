# cmake -DBUILD=<build folder> -DWORK=<scratch folder> -DCOMPILER=<C++ compiler> -P Check.cmake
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
    -DCMAKE_PREFIX_PATH=${WORK}/moved -DCMAKE_CXX_COMPILER=${COMPILER})
run(${CMAKE_COMMAND} --build ${WORK}/host)
foreach(profile intel cuda)
    run(${BUILD}/bin/simulate ${profile} ${WORK}/host/Host)
endforeach()
