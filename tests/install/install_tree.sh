#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# cmake --install of the build into a scratch prefix gives the integrator's
# layout: the library under lib/<multiarch>, the headers under
# include/erspan_cc/ (platform headers in include/erspan_cc/platform/), the
# CMake package and the pkg-config file.
#
#   install_tree.sh BUILD_DIR PREFIX LIBDIR
set -euo pipefail
build=$1 prefix=$2 libdir=$3

rm -rf "${prefix}"
cmake --install "${build}" --prefix "${prefix}" >/dev/null

status=0
for f in "${libdir}/liberspan_cc.so" "${libdir}/liberspan_cc.so.0" \
         include/erspan_cc/erspan_api.h include/erspan_cc/erspan_records.h \
         include/erspan_cc/platform/mirr_core.h include/erspan_cc/platform/mirr_db.h \
         include/erspan_cc/platform/mirr_l3.h include/erspan_cc/platform/mirr_report.h \
         include/erspan_cc/platform/secure_mem.h include/erspan_cc/platform/zald_mem.h \
         "${libdir}/cmake/erspan_cc/erspan_ccConfig.cmake" "${libdir}/pkgconfig/erspan_cc.pc"; do
  if [[ ! -e ${prefix}/${f} ]]; then
    echo "not installed: ${f}"
    status=1
  fi
done
# Nothing on the include path but the project's own directory.
stray=$(find "${prefix}/include" -mindepth 1 -maxdepth 1 ! -name erspan_cc)
if [[ -n ${stray} ]]; then
  echo "installed beside include/erspan_cc: ${stray}"
  status=1
fi
# Each installed header compiles on its own, from the installed tree only.
for header in $(cd "${prefix}/include" && find erspan_cc -name '*.h' | sort); do
  if ! echo "#include <${header}>" |
       ${ERSPAN_CC:-cc} ${ERSPAN_CFLAGS:-} -std=c11 -Wall -Wextra -Werror \
         -I"${prefix}/include" -x c -fsyntax-only -; then
    echo "does not compile alone from the installed tree: ${header}"
    status=1
  fi
done
[[ ${status} -eq 0 ]] && echo "installed: $(find "${prefix}" -type f | wc -l) files under ${prefix}"
exit "${status}"
