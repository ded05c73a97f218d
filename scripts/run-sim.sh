#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the switch simulator and runs it; with no arguments on its built-in
# scenario. Arguments are passed to erspan-sim (see erspan-sim --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
cmake --preset host >/dev/null
cmake --build --preset host --target erspan-sim -j "$(nproc)" >/dev/null
exec build/host/tools/erspan-sim "$@"
