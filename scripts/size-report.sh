#!/usr/bin/env bash
# Code and data size of the 32-bit shared library as shipped (i686 preset):
# .text + .data as one figure, then the parts (size -A). Builds the library
# first when it is missing; with no argument it measures
# build/i686/orch/src/erspan_cc/liberspan_cc.so, or the library given.
set -euo pipefail
cd "$(dirname "$0")/.."

lib=${1:-build/i686/orch/src/erspan_cc/liberspan_cc.so}
if [[ $# -eq 0 ]]; then
  if cmake --preset i686 >/dev/null 2>&1; then
    cmake --build --preset i686 --target erspan_cc >/dev/null
  elif [[ ! -e "${lib}" ]]; then
    # The tree does not configure: the stack script builds the library alone.
    scripts/stack-usage.py --no-o2 >/dev/null || true
    lib=build/stack/debug/build/lib/liberspan_cc.so
  fi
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
# The -O2 build of the stack script, when it is there, for comparison.
o2=build/stack/o2/build/lib/liberspan_cc.so
if [[ $# -eq 0 && -e "${o2}" ]]; then
  size -A "$(readlink -f "${o2}")" | awk '$1 == ".text" { t = $2 } $1 == ".data" { d = $2 }
    END { printf "-O2 build: .text + .data = %d bytes (.text %d, .data %d)\n", t + d, t, d }'
fi
