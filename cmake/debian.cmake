# Debian packages of the library, one pair per build:
#   liberspan-cc0      the shared library (component runtime)
#   liberspan-cc-dev   headers, pkg-config file, CMake package, the .so link
#                      (component development)
# The host build gives amd64 packages, the i686 build i386 ones.
#
#   cmake --build --preset i686 --target package    build/i686/liberspan-cc*_i386.deb

set(ERSPAN_DEB_RUNTIME liberspan-cc${PROJECT_VERSION_MAJOR})
set(ERSPAN_DEB_DEV liberspan-cc-dev)
set(ERSPAN_DEB_MAINTAINER "erspan_cc maintainers <maintainers@users.noreply.c-seed-eb60028d.example>"
    CACHE STRING "Maintainer field of the Debian packages")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ERSPAN_DEB_ARCH i386)
else()
  set(ERSPAN_DEB_ARCH amd64)
endif()

# Every Debian package carries its copyright file and a compressed changelog.
set(ERSPAN_DEB_DOC ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${ERSPAN_DEB_DOC})
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${ERSPAN_DEB_DOC}/changelog @ONLY)
execute_process(COMMAND gzip -9nkf ${ERSPAN_DEB_DOC}/changelog COMMAND_ERROR_IS_FATAL ANY)
foreach(pkg ${ERSPAN_DEB_RUNTIME} ${ERSPAN_DEB_DEV})
  if(pkg STREQUAL ERSPAN_DEB_DEV)
    set(component development)
  else()
    set(component runtime)
  endif()
  # Only in the packages, not in a plain cmake --install.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${ERSPAN_DEB_DOC}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${pkg} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME erspan-cc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ERSPAN_DEB_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ERSPAN_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ERSPAN_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"ERSPAN resolution library of the port-mirroring orchestration
Resolves a remote observe port's destination through the route and
neighbour tables of the switch, stores the answer in the mirror database,
allocates and holds its AIB pair and refreshes it on every timer tick.

The library imports its services (mirror database, mirror core, L3
service, memory, reports): the mirror core that loads it defines them.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ERSPAN_DEB_DEV})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${ERSPAN_DEB_RUNTIME} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"ERSPAN resolution library: development files
Headers (erspan_cc/erspan_api.h, the records and the declarations of every
imported service under erspan_cc/platform/), the pkg-config file and the
CMake package of liberspan_cc.")

include(CPack)
