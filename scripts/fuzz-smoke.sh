#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (the fuzz preset) and runs each one for a
# bounded time on a copy of its seed corpus, after replaying the committed
# regression inputs. Exits non-zero on any finding; the crashing input is left
# in build/fuzz/artifacts/.
#
#   scripts/fuzz-smoke.sh               about 32 s of fuzzing in all (test-all.sh)
#   scripts/fuzz-smoke.sh --minutes 30  30 minutes per target
#   FUZZ_MINUTES=30 scripts/fuzz-smoke.sh   the same
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

targets=(fuzz_resolve fuzz_store_query fuzz_aib fuzz_refresh fuzz_chassis)
budget_seconds=32
per_target_seconds=""
if [[ -n "${FUZZ_MINUTES:-}" ]]; then
  per_target_seconds=$((FUZZ_MINUTES * 60))
fi
while [[ $# -gt 0 ]]; do
  case "$1" in
    --minutes) per_target_seconds=$(($2 * 60)); shift 2 ;;
    --seconds) budget_seconds=$2; shift 2 ;;
    *) echo "usage: $0 [--minutes N | --seconds TOTAL]" >&2; exit 2 ;;
  esac
done

# Two targets at a time on a two-core machine, more where there are cores.
width=${ERSPAN_JOBS:-$(nproc)}  # ERSPAN_JOBS bounds the runs too
(( width > ${#targets[@]} )) && width=${#targets[@]}
(( width < 1 )) && width=1
if [[ -z "${per_target_seconds}" ]]; then
  batches=$(( (${#targets[@]} + width - 1) / width ))
  per_target_seconds=$(( budget_seconds / batches ))
fi

bin_dir=build/fuzz/fuzz
mkdir -p build
cmake --preset fuzz >build/fuzz-configure.log 2>&1 || { cat build/fuzz-configure.log; exit 1; }
cmake --build --preset fuzz -j "$(scripts/build-jobs.sh)" >build/fuzz-build.log 2>&1 ||
  { cat build/fuzz-build.log; exit 1; }

artifacts=build/fuzz/artifacts
runs=build/fuzz/runs
mkdir -p "${artifacts}" "${runs}"
status=0

# Inputs that once found something must stay harmless.
for target in "${targets[@]}"; do
  dir=fuzz/regressions/${target}
  if compgen -G "${dir}/*" >/dev/null; then
    if ! "${bin_dir}/${target}" -runs=1 "${dir}"/* >"${runs}/${target}.regressions.log" 2>&1; then
      echo "fuzz-smoke: ${target}: a regression input fails (${runs}/${target}.regressions.log)"
      status=1
    fi
  fi
done

run_target() {
  local target=$1
  local corpus=build/fuzz/corpus/${target}
  # A working copy: the committed seeds are never written to.
  rm -rf "${corpus}"
  mkdir -p "${corpus}"
  cp fuzz/corpus/"${target}"/* "${corpus}"/
  "${bin_dir}/${target}" -max_total_time="${per_target_seconds}" -rss_limit_mb=2048 \
    -timeout=10 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="${artifacts}/${target}-" "${corpus}" >"${runs}/${target}.log" 2>&1
}

echo "fuzz-smoke: ${#targets[@]} targets, ${per_target_seconds} s each, ${width} at a time"
pids=()
names=()
for target in "${targets[@]}"; do
  run_target "${target}" &
  pids+=($!)
  names+=("${target}")
  if (( ${#pids[@]} == width )); then
    for i in "${!pids[@]}"; do
      wait "${pids[$i]}" || { echo "fuzz-smoke: ${names[$i]}: FINDING (${runs}/${names[$i]}.log)"; status=1; }
    done
    pids=()
    names=()
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { echo "fuzz-smoke: ${names[$i]}: FINDING (${runs}/${names[$i]}.log)"; status=1; }
done

for target in "${targets[@]}"; do
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "${runs}/${target}.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "${runs}/${target}.log" | tail -1 || true)
  echo "fuzz-smoke: ${target}: ${execs:-?} executions, ${cov:-cov: ?}"
done
if (( status != 0 )); then
  echo "fuzz-smoke: findings; crashing inputs in ${artifacts}/"
  grep -h -A3 -E 'ERROR|invariant violated|runtime error' "${runs}"/*.log | head -40 || true
fi
exit "${status}"
