#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Writes the ABI baselines that the test suite's abi_baseline check compares
# the library with (tests/abi/liberspan_cc.so.0.<arch>.abi), from the host
# and i686 builds' libraries (source paths relative to the tree). Run it only for a change of ABI that NEWS
# announces (a new major version): the baseline is the promise.
#
#   scripts/abi-baseline.sh
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in host i686; do
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" --target erspan_cc >/dev/null
done
write() {  # BUILD_DIR ARCH
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --drop-undefined-syms \
    --type-id-style hash \
    "$1/orch/src/erspan_cc/liberspan_cc.so.0" |
    sed "s|path='$(pwd)/|path='|" >"tests/abi/liberspan_cc.so.0.$2.abi"
  echo "tests/abi/liberspan_cc.so.0.$2.abi"
}
write build/host x86_64
write build/i686 i386
