#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# cmake --install from a tree that was configured but never built: the
# install builds the library it needs first.
#
#   install_unbuilt.sh SOURCE_DIR WORK_DIR LIBDIR
set -euo pipefail
source=$1 work=$2 libdir=$3

rm -rf "${work}"
args=(-S "${source}" -B "${work}/tree" -G Ninja -DERSPAN_BUILD_TESTS=OFF -DERSPAN_BUILD_TOOLS=OFF)
[[ -n ${ERSPAN_TOOLCHAIN:-} ]] && args+=(-DCMAKE_TOOLCHAIN_FILE="${ERSPAN_TOOLCHAIN}")
cmake "${args[@]}" >/dev/null
cmake --install "${work}/tree" --prefix "${work}/prefix" >/dev/null
lib=${work}/prefix/${libdir}/liberspan_cc.so.0
if [[ ! -f ${lib} ]]; then
  echo "not installed from the unbuilt tree: ${libdir}/liberspan_cc.so.0"
  exit 1
fi
echo "installed from an unbuilt tree: $(readlink -f "${lib}")"
