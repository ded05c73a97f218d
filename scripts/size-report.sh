#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Code and data size of the 32-bit shared library as shipped (i686 preset):
# .text + .data as one figure, then the parts (size -A). With no argument it
# builds and measures build/i686/orch/src/erspan_cc/liberspan_cc.so; else the
# library given.
set -euo pipefail
cd "$(dirname "$0")/.."

lib=${1:-build/i686/orch/src/erspan_cc/liberspan_cc.so}
if [[ $# -eq 0 ]]; then
  cmake --preset i686 >/dev/null
  cmake --build --preset i686 --target erspan_cc >/dev/null
fi
[[ -e "${lib}" ]] || { echo "size-report: ${lib} not found" >&2; exit 1; }

lib=$(readlink -f "${lib}")
size -A "${lib}" | awk -v lib="${lib}" '
  $1 == ".text" { text = $2 }
  $1 == ".data" { data = $2 }
  $1 ~ /^\.(text|data|rodata|bss|data\.rel\.ro|init_array|fini_array|eh_frame|eh_frame_hdr|dynsym|dynstr|rel\.dyn|rel\.plt|plt|plt\.got|got|got\.plt|init|fini|gnu\.hash)$/ {
    parts = parts sprintf("  %-16s %8d\n", $1, $2)
  }
  END {
    printf "%s\n.text + .data = %d bytes (.text %d, .data %d)\n", lib, text + data, text, data
    printf "sections (bytes):\n%s", parts
  }'
size "${lib}"
