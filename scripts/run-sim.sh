#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the switch simulator and runs it; with no arguments on its built-in
# scenario. Arguments are passed to erspan-sim (see erspan-sim --help) as
# given: relative paths are taken from where the command is run. The build
# runs in the repository with scripts/build-jobs.sh jobs (ERSPAN_JOBS bounds
# them) and says what it does on stderr; its log is build/run-sim-build.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(
  cd "${root}"
  scripts/install-deps.sh >&2
  mkdir -p build
  jobs=$(scripts/build-jobs.sh)
  if [[ ! -f build/host/build.ninja ]]; then
    echo "run-sim: configuring the host build (build/host)" >&2
    cmake --preset host >build/run-sim-build.log 2>&1 ||
      { cat build/run-sim-build.log >&2; exit 1; }
  fi
  # Up to date, the build is over in a moment and there is nothing to say;
  # else say it: a first build takes about a minute.
  cmake --build --preset host --target erspan-sim -j "${jobs}" >build/run-sim-build.log 2>&1 &
  build=$!
  for _ in $(seq 20); do
    kill -0 "${build}" 2>/dev/null || break
    sleep 0.1
  done
  told=0
  if kill -0 "${build}" 2>/dev/null; then
    echo "run-sim: building erspan-sim with ${jobs} jobs (a first build takes about a minute)" >&2
    told=1
  fi
  wait "${build}" || { tail -n 40 build/run-sim-build.log >&2; exit 1; }
  (( told == 0 )) || echo "run-sim: built" >&2
)
exec "${root}/build/host/tools/erspan-sim" "$@"
