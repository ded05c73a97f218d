#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The long chassis campaign: random scenarios over 3 to 6 boards under faults,
# with the invariants checked after every step (tests/chassis/campaign.h).
# Builds chassis_campaign (host preset) and runs it on several workers, each
# on its own range of seeds, then prints the figures of them all. A failing
# seed is printed with the shortest scenario that still fails, in the
# erspan-sim language.
#
#   scripts/campaign.sh                  1 minute on 8 workers
#   scripts/campaign.sh --minutes 30     30 minutes on 8 workers
#   scripts/campaign.sh --jobs 4         4 workers
#   scripts/campaign.sh --seed 475       one seed, as a scenario file
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=1
jobs=8
seed=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    *) echo "usage: $0 [--minutes M] [--jobs N] | --seed S" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh >/dev/null
mkdir -p build
cmake --preset host >build/campaign-configure.log 2>&1 || { cat build/campaign-configure.log; exit 1; }
cmake --build --preset host -j "$(scripts/build-jobs.sh)" --target chassis_campaign >build/campaign-build.log 2>&1 ||
  { cat build/campaign-build.log; exit 1; }
tool=build/host/tests/chassis_campaign

if [[ -n "${seed}" ]]; then
  exec "${tool}" --seed "${seed}"
fi

out=build/campaign
rm -rf "${out}" && mkdir -p "${out}"
pids=()
for ((w = 0; w < jobs; ++w)); do
  "${tool}" --minutes "${minutes}" --first-seed $((w * 1000000000 + 1)) >"${out}/worker${w}.txt" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "${pid}" || status=1
done

# Every worker prints failing seeds first and its figures last.
for ((w = 0; w < jobs; ++w)); do
  sed '$d' "${out}/worker${w}.txt"
done
for ((w = 0; w < jobs; ++w)); do
  tail -n 1 "${out}/worker${w}.txt"
done | awk '
  { for (i = 1; i <= NF; ++i) { gsub(/[^0-9.]/, "", $i); if ($i != "") v[++n] = $i }
    for (i = 1; i <= n; ++i) sum[i] += v[i]; if (v[n] > secs) secs = v[n]; if (v[12] > most) most = v[12]; if (v[15] > largest) largest = v[15]; n = 0 }
  END {
    printf "chassis campaign, %d workers, %.0f s:\n", NR, secs
    printf "  scenarios %d, steps %d (ticks %d)\n", sum[1], sum[2], sum[3]
    printf "  faults injected %d (service faults answered %d, bus faults taken %d, restarts %d, switchovers %d)\n", sum[4], sum[5], sum[6], sum[7], sum[8]
    printf "  invariant checks %d, violations %d\n", sum[9], sum[10]
    printf "  heal phase (faults stopped, at most 3 ticks): %d ticks in all, at most %d in one scenario\n", sum[11], most
    printf "  resyncs %d, %d bytes (largest %d), digests %d\n", sum[13], sum[14], largest, sum[16]
  }'
exit "${status}"
