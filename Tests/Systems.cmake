# What runs where. Linux runs everything; the rest of this file is about the build for Windows, which runs under Wine.

if(NOT WIN32)
    find_package(GTest REQUIRED)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(Pixman REQUIRED IMPORTED_TARGET GLOBAL pixman-1)
    function(zuraver_keep_what_runs_here)
    endfunction()
    return()
endif()

# One profile of each framework. There are no codec libraries, whatever the profile.
set(ZURAVER_WINDOWS_PROFILES none intel cuda intel+cuda cuda+nocodecs)

# The names of the programs that stay on Linux, as regular expressions. Within the others, a test that has to steer the
# OpenCL layer skips itself and says so.
set(ZURAVER_LINUX_TESTS
    # They compare with pixman, zimg, libyuv or ffmpeg.
    ".*Reference"
    # They need the codec simulators, and so libavcodec.
    CodecLibraries "NVCUVID.*" "NVENC.*"
    # They do nothing but steer the OpenCL layer, which is a Linux library beneath Wine.
    OpenCLDevices OpenCLDiscovery OpenCLMemory
    # It tries the dynamic linker of Linux.
    CUDAProcess)

# Removes from the list named <profiles> those on which the program <name> does not run.
function(zuraver_keep_what_runs_here name profiles)
    list(JOIN ZURAVER_LINUX_TESTS | linux_only)
    set(kept)
    foreach(profile IN LISTS ${profiles})
        if(profile IN_LIST ZURAVER_WINDOWS_PROFILES AND NOT name MATCHES "^(${linux_only})$")
            list(APPEND kept ${profile})
        endif()
    endforeach()
    set(${profiles} "${kept}" PARENT_SCOPE)
endfunction()

# Optimising the tests would take longer than running them.
add_compile_options(-O0)
add_link_options(-s)

find_path(ZURAVER_GTEST_DIR src/gtest-all.cc PATHS /usr/src/googletest/googletest NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(gtest STATIC ${ZURAVER_GTEST_DIR}/src/gtest-all.cc)
target_include_directories(gtest SYSTEM PUBLIC ${ZURAVER_GTEST_DIR}/include PRIVATE ${ZURAVER_GTEST_DIR})
target_compile_options(gtest PRIVATE -w)
add_library(gtest_main STATIC ${ZURAVER_GTEST_DIR}/src/gtest_main.cc)
target_link_libraries(gtest_main PUBLIC gtest)
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)
