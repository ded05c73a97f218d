#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Prints how many compile jobs to run: one a core, but no more than the
# memory allows. A GoogleMock test file takes up to about 700 MB to compile
# under the sanitizers, so a machine that is busy with other builds (or has
# little memory for its cores) would otherwise start more compilers than fit.
# ERSPAN_JOBS overrides both.
set -euo pipefail
if [[ -n "${ERSPAN_JOBS:-}" ]]; then
  echo "${ERSPAN_JOBS}"
  exit 0
fi
cores=$(nproc)
available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$(( available_kb / (768 * 1024) ))
(( by_memory < 1 )) && by_memory=1
echo $(( cores < by_memory ? cores : by_memory ))
