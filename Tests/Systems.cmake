# What runs where, and with which libraries. The build for Windows runs under Wine.

# The names of the programs that do not run on a system, as regular expressions. Within the others, a test that has to
# steer the OpenCL layer skips itself under Wine, and says so.
set(ZURAVER_NOT_ON_Linux WGL)
set(ZURAVER_NOT_ON_Windows
    # They compare with pixman, zimg, libyuv or ffmpeg.
    ".*Reference"
    # They need the codec simulators, and so libavcodec.
    CodecLibraries "NVCUVID.*" "NVENC.*"
    # They need the simulated RED kit.
    Red RedHooks
    # They do nothing but steer the OpenCL layer, which is a Linux library beneath Wine.
    OpenCLDevices OpenCLDiscovery OpenCLMemory
    # They need the dynamic linker of Linux, with which the CUDA simulator hides entry points, or a program replaces the
    # platform's allocator.
    CUDALoader CUDAProcess ObjectShortage)

# The same for whole folders. The failure sweep and the load test need all of the above.
set(ZURAVER_FOLDERS_NOT_ON_Windows Robustness)

# Windows has one profile of each framework, and neither codec libraries nor a RED kit on any.
set(ZURAVER_PROFILES_ON_Linux ".*")
set(ZURAVER_PROFILES_ON_Windows none intel cuda "intel[+]cuda" "cuda[+]nocodecs" ".*[+]nored")

# Removes from the list named <profiles> those on which the program <name> does not run here.
function(zuraver_keep_what_runs_here name profiles)
    list(JOIN ZURAVER_NOT_ON_${ZURAVER_OS} | absent)
    list(JOIN ZURAVER_PROFILES_ON_${ZURAVER_OS} | present)
    if(name MATCHES "^(${absent})$")
        set(${profiles} "")
    endif()
    list(FILTER ${profiles} INCLUDE REGEX "^(${present})$")
    return(PROPAGATE ${profiles})
endfunction()

if(NOT WIN32)
    find_package(GTest REQUIRED)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(Pixman REQUIRED IMPORTED_TARGET GLOBAL pixman-1)
    return()
endif()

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
