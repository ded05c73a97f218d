# SPDX-License-Identifier: Apache-2.0
# The Debian packages are built from debian/ by dpkg-buildpackage (the
# library alone, for amd64 and i386), not from this tree: the package target
# runs the one command that builds them all.
#
#   cmake --build --preset host --target package     build/host/packages/*.deb
#   scripts/build-debs.sh DIR                        the same, into DIR
add_custom_target(package
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-debs.sh ${PROJECT_BINARY_DIR}/packages
  USES_TERMINAL VERBATIM)
