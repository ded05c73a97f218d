#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs every test: the host build (x86_64, ASan + UBSan) and the
# 32-bit target build (-m32), after the layout check, then the suite under valgrind (host build
# without sanitizers), the Debian packages and the short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "==== layout: every C and C++ file as .clang-format says"
scripts/check-format.sh

jobs=$(scripts/build-jobs.sh)
for preset in host-asan i686; do
  echo "==== ${preset}: configure, build, test"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
done

echo "==== host: the suite under valgrind memcheck"
scripts/valgrind-suite.sh

echo "==== host: the Debian packages of amd64 and i386, installed side by side"
ctest --preset host -R '^debian_packages$'

if [[ -x scripts/fuzz-smoke.sh ]]; then
  echo "==== fuzz: bounded runs"
  scripts/fuzz-smoke.sh
fi
echo "==== all tests passed"
