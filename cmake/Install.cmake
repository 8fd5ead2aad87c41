# The CMake package: find_package(Zuraver), the target Zuraver::Zuraver, and zuraver_copy_kernels.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_directory ${CMAKE_INSTALL_LIBDIR}/cmake/Zuraver)
set(kernel_directory ${CMAKE_INSTALL_DATADIR}/Zuraver/PTX)
# The platform's headers have short folder names, so all headers go below one of our own.
set(header_directory ${CMAKE_INSTALL_INCLUDEDIR}/Zuraver-${PROJECT_VERSION_MAJOR})

set_target_properties(ZuraverPlatform PROPERTIES EXPORT_NAME Platform)
set_target_properties(Zuraver ZuraverPlatform PROPERTIES INSTALL_RPATH $ORIGIN)
install(TARGETS Zuraver ZuraverPlatform EXPORT ZuraverTargets INCLUDES DESTINATION ${header_directory})
if(TARGET ZuraverDoveza)
    install(TARGETS ZuraverDoveza LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(EXPORT ZuraverTargets NAMESPACE Zuraver:: DESTINATION ${package_directory})
install(DIRECTORY API/Inc/ Platform/Inc/ DESTINATION ${header_directory})

get_target_property(ptx_files ZuraverKernels PTX_FILES)
install(FILES ${ptx_files} DESTINATION ${kernel_directory})

configure_package_config_file(cmake/ZuraverConfig.cmake.in ZuraverConfig.cmake
    INSTALL_DESTINATION ${package_directory} PATH_VARS kernel_directory)
write_basic_package_version_file(ZuraverConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZuraverConfig.cmake ${PROJECT_BINARY_DIR}/ZuraverConfigVersion.cmake
    DESTINATION ${package_directory})
