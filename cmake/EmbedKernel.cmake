# cmake -DTEXT=<file> -DROOT=<source folder> -P EmbedKernel.cmake
#
# Turns the preprocessor's output <file>.i into the OpenCL program <file>, and that into <file>.inc, a list of string
# literals. The text is never handled as a CMake list, which its semicolons and brackets would upset.

cmake_minimum_required(VERSION 3.25)

set(lines_per_chunk 21)

file(READ ${TEXT}.i text)

# Files that yield no code need no #line, and the others are named the same on every machine.
set(directive "#line [^\n]*\n")
string(REGEX REPLACE "(${directive}[ \n]*)+(${directive})" "\\2" text "${text}")
foreach(folder API/Inc/ Inc/ "")
    string(REPLACE "\"${ROOT}/${folder}" "\"" text "${text}")
endforeach()

# Whether there are half floats is only known on the device.
string(REGEX REPLACE " *ZV_BEGIN_16F" "#if ZV_OPENCL_SUPPORTS_16F" text "${text}")
string(REGEX REPLACE " *ZV_END_16F" "#endif" text "${text}")
file(WRITE ${TEXT} "${text}")

set(open "R\"kernel(")
set(close ")kernel\",\n")
string(REPEAT "[^\n]*\n" ${lines_per_chunk} chunk)
string(REGEX REPLACE "${chunk}" "\\0${close}${open}" chunks "${text}")
string(REPLACE "${open}${close}" "" chunks "${open}${chunks}${close}")
file(WRITE ${TEXT}.inc "${chunks}")
