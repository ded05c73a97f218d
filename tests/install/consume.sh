#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the consumer project (tests/install/consumer) against an installed
# prefix: find_package and pkg-config both find the library, and the version
# macros of the installed header are the version both packages announce.
#
#   consume.sh PREFIX LIBDIR WORK_DIR
set -euo pipefail
prefix=$1 libdir=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "${work}"
args=(-S "${here}/consumer" -B "${work}" -G Ninja -DCMAKE_PREFIX_PATH="${prefix}"
      -DCMAKE_C_COMPILER="${ERSPAN_CC:-cc}" -DCMAKE_C_FLAGS="${ERSPAN_CFLAGS:-}")
[[ -n ${ERSPAN_TOOLCHAIN:-} ]] && args+=(-DCMAKE_TOOLCHAIN_FILE="${ERSPAN_TOOLCHAIN}")
PKG_CONFIG_PATH="${prefix}/${libdir}/pkgconfig" cmake "${args[@]}" >/dev/null
cmake --build "${work}"
