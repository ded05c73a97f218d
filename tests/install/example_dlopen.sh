#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The example's walk-through in a mirror core that loads the installed
# library with dlopen (tests/install/dlopen_entry_points.c stands in for the
# link): without its services exported it fails to load, as the example's
# README says; with exactly the names of imported_services.def exported
# (--dynamic-list) it loads and runs.
#
#   example_dlopen.sh PREFIX LIBDIR WORK_DIR
set -euo pipefail
prefix=$1 libdir=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "${here}/../../examples" && pwd)
cc=(${ERSPAN_CC:-cc} ${ERSPAN_CFLAGS:-} -std=c11 -Wall -Wextra -Wpedantic -Werror -O2
    -I"${prefix}/include")
sources=("${examples}"/main.c "${examples}"/services_*.c "${here}/dlopen_entry_points.c")

rm -rf "${work}"
mkdir -p "${work}"
export ERSPAN_LIBRARY=${prefix}/${libdir}/liberspan_cc.so.0

"${cc[@]}" -o "${work}/not_exported" "${sources[@]}" -ldl
status=0
out=$("${work}/not_exported") || status=$?
# The loader stops at the first memory object it cannot bind:
# g_mirrMemHandle in the plain builds, g_mirrMemPtNo in the sanitized one
# (whose relocations come in another order).
if [[ ${status} -ne 3 || ${out} != *"undefined symbol: g_mirrMem"* ]]; then
  echo "services not exported: expected the load to fail on a memory object, got (${status}):"
  echo "${out}"
  exit 1
fi
echo "services not exported: ${out}"

# The README's recipe: the dynamic list from the installed list of services.
{ echo '{'; sed -n 's/^ERSPAN_IMPORT([a-z0-9_]*, *\([A-Za-z0-9_]*\),.*/  \1;/p' \
    "${prefix}/include/erspan_cc/platform/imported_services.def"; echo '};'; } > "${work}/services.list"
"${cc[@]}" -Wl,--dynamic-list="${work}/services.list" -o "${work}/exported" "${sources[@]}" -ldl
"${work}/exported"
