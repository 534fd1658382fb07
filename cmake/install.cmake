# SPDX-License-Identifier: MIT OR Apache-2.0
# Installs the header, the library, a CMake package, a pkg-config file, the
# manual pages (utf8text(3) and one for each function and record) and the
# licences.
include(CMakePackageConfigHelpers)

set(UTF8TEXT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/utf8text)

# A static and a shared build may be installed into the same prefix: each
# writes its own targets file, and utf8textConfig.cmake picks one.
get_target_property(UTF8TEXT_LIBRARY_TYPE utf8text TYPE)
if(UTF8TEXT_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(UTF8TEXT_KIND shared)
else()
  set(UTF8TEXT_KIND static)
endif()
install(TARGETS utf8text EXPORT utf8textTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/include/utf8text DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT utf8textTargets NAMESPACE utf8text:: FILE utf8text-${UTF8TEXT_KIND}-targets.cmake
        DESTINATION ${UTF8TEXT_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/utf8textConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/utf8textConfig.cmake
                              INSTALL_DESTINATION ${UTF8TEXT_CMAKE_DIR})
# Versions with the same major number are compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/utf8textConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/utf8textConfig.cmake
              ${PROJECT_BINARY_DIR}/utf8textConfigVersion.cmake
        DESTINATION ${UTF8TEXT_CMAKE_DIR})

# The .pc file, in one of two forms chosen when it is installed, by the
# prefix it is installed into:
# - /usr: it names /usr, so that pkg-config, which leaves out -I/usr/include
#   and -L for the system's library directories, prints -lutf8text alone.
# - any other prefix: it finds the prefix from its own place, so that the
#   installed tree can be moved: from <libdir>/pkgconfig back up to the
#   prefix, as many steps as the libdir has (lib/pkgconfig: ../..,
#   lib/x86_64-linux-gnu/pkgconfig: ../../..).
# Absolute directories are written as they are, in both.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(UTF8TEXT_PC_PREFIX_system "${CMAKE_INSTALL_PREFIX}")
  set(UTF8TEXT_PC_PREFIX_movable "${CMAKE_INSTALL_PREFIX}")
  set(UTF8TEXT_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(UTF8TEXT_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH UTF8TEXT_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" UTF8TEXT_PC_UP "${UTF8TEXT_PC_UP}")
  set(UTF8TEXT_PC_PREFIX_system "/usr")
  set(UTF8TEXT_PC_PREFIX_movable "\${pcfiledir}/${UTF8TEXT_PC_UP}")
  set(UTF8TEXT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(UTF8TEXT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
if(UTF8TEXT_SANITIZE)
  set(UTF8TEXT_PC_SANITIZED yes)
else()
  set(UTF8TEXT_PC_SANITIZED no)
endif()
set(UTF8TEXT_PC_LINK_FLAGS "")
foreach(flag ${UTF8TEXT_SANITIZER_FLAGS})
  string(APPEND UTF8TEXT_PC_LINK_FLAGS " ${flag}")
endforeach()
foreach(form system movable)
  set(UTF8TEXT_PC_PREFIX "${UTF8TEXT_PC_PREFIX_${form}}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/utf8text.pc.in ${PROJECT_BINARY_DIR}/pkgconfig-${form}/utf8text.pc
                 @ONLY)
endforeach()
install(CODE "
  string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" utf8text_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(utf8text_prefix STREQUAL \"/usr\")
    set(utf8text_pc_form system)
  else()
    set(utf8text_pc_form movable)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
       FILES \"${PROJECT_BINARY_DIR}/pkgconfig-\${utf8text_pc_form}/utf8text.pc\")")

# utf8text(3), and a page of each function and record.
file(GLOB UTF8TEXT_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.3)
install(FILES ${UTF8TEXT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE-MIT ${PROJECT_SOURCE_DIR}/LICENSE-APACHE
              ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(UTF8TEXT_SANITIZE)
  install(CODE "message(WARNING \"utf8text was built with AddressSanitizer (UTF8TEXT_SANITIZE=ON): \
programs that link the installed library need -fsanitize=address, which its CMake package and .pc \
file pass on. The release preset (cmake --preset release) builds it without.\")")
endif()
