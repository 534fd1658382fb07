# SPDX-License-Identifier: MIT OR Apache-2.0
# Installs the header, the library, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

set(UTF8TEXT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/utf8text)

install(TARGETS utf8text EXPORT utf8textTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/include/utf8text DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT utf8textTargets NAMESPACE utf8text:: DESTINATION ${UTF8TEXT_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/utf8textConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/utf8textConfig.cmake
                              INSTALL_DESTINATION ${UTF8TEXT_CMAKE_DIR})
# Versions with the same major number are compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/utf8textConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/utf8textConfig.cmake
              ${PROJECT_BINARY_DIR}/utf8textConfigVersion.cmake
        DESTINATION ${UTF8TEXT_CMAKE_DIR})

string(JOIN " " UTF8TEXT_PC_LINK_FLAGS ${UTF8TEXT_SANITIZER_FLAGS})
configure_file(${PROJECT_SOURCE_DIR}/cmake/utf8text.pc.in ${PROJECT_BINARY_DIR}/utf8text.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/utf8text.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
