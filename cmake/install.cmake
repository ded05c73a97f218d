# SPDX-License-Identifier: Apache-2.0
# What an integrator installs: the library (component runtime), and the
# headers, the pkg-config file and the CMake package (component development).
# Included from the library's directory.
#
#   cmake --install build/<preset> --prefix DIR     builds the library when
#                                                   needed, then installs it
#   cmake --build --preset host --target package   the Debian packages of
#                                                   both architectures (debian/)

include(CMakePackageConfigHelpers)

set(ERSPAN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/erspan_cc)
set(ERSPAN_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# A tree configured and built only in part (the simulator alone, say) still
# installs: the install step builds the library first.
install(CODE "
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${PROJECT_BINARY_DIR}\" --target erspan_cc
                  RESULT_VARIABLE erspan_build_rc)
  if(NOT erspan_build_rc EQUAL 0)
    message(FATAL_ERROR \"building liberspan_cc for the install failed\")
  endif()"
  ALL_COMPONENTS)

# Shared objects are not executable files (Debian policy).
install(TARGETS erspan_cc EXPORT erspan_ccTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT runtime NAMELINK_COMPONENT development)

# Headers under erspan_cc/, the platform headers (and whatever else the
# platform directory publishes) under erspan_cc/platform/.
install(FILES ${ERSPAN_API_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/erspan_cc COMPONENT development)
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/platform/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/erspan_cc/platform COMPONENT development)

install(EXPORT erspan_ccTargets NAMESPACE erspan_cc::
  DESTINATION ${ERSPAN_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/erspan_ccConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/erspan_ccConfig.cmake
  INSTALL_DESTINATION ${ERSPAN_CMAKE_DIR})
# A 32-bit consumer must find the 32-bit package and the other way round:
# the version file checks the pointer size.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/erspan_ccConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/erspan_ccConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/erspan_ccConfigVersion.cmake
  DESTINATION ${ERSPAN_CMAKE_DIR} COMPONENT development)

# The pkg-config file names the prefix it is installed under (prefix=/usr in
# the Debian packages), so that pkg-config recognises the system's include
# and library directories and leaves them off the command line. It is written
# when installing, with the prefix given then (cmake --install --prefix DIR).
set(ERSPAN_PC_TEMPLATE ${CMAKE_CURRENT_BINARY_DIR}/erspan_cc.pc.in)
set(ERSPAN_PC_PREFIX "@prefix@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/erspan_cc.pc.in ${ERSPAN_PC_TEMPLATE} @ONLY)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${ERSPAN_PC_TEMPLATE}\" \"${CMAKE_CURRENT_BINARY_DIR}/erspan_cc.pc\" @ONLY)"
  COMPONENT development)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/erspan_cc.pc
  DESTINATION ${ERSPAN_PKGCONFIG_DIR} COMPONENT development)

if(ERSPAN_INSTALL_DOCS)
  include(${PROJECT_SOURCE_DIR}/cmake/docs.cmake)
endif()

# A sanitized library is no product: the packages come from the other builds.
if(NOT ERSPAN_SANITIZE)
  include(${PROJECT_SOURCE_DIR}/cmake/debian.cmake)
endif()
