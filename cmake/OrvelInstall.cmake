# Install rules: the library, its public headers, a CMake package (orvel_utils, target
# orvel::utils) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(ORVEL_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvel_utils)

install(TARGETS orvel_utils EXPORT orvel_utils_targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/basic/include/utils DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT orvel_utils_targets
    NAMESPACE orvel::
    FILE orvel_utilsTargets.cmake
    DESTINATION ${ORVEL_CMAKE_INSTALL_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/orvel_utilsConfig.cmake.in
    ${PROJECT_BINARY_DIR}/orvel_utilsConfig.cmake
    INSTALL_DESTINATION ${ORVEL_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvel_utilsConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/orvel_utilsConfig.cmake
    ${PROJECT_BINARY_DIR}/orvel_utilsConfigVersion.cmake
    DESTINATION ${ORVEL_CMAKE_INSTALL_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/orvel_utils.pc.in ${PROJECT_BINARY_DIR}/orvel_utils.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvel_utils.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
