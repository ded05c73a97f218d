#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Measures that erspan-agent --explain runs in constant memory under route
# churn: a namespace pair as the Linux tests make it, observe ports towards a
# route that is replaced back and forth every 20 ms, the agent refreshing
# every 10 ms; its resident size is read at 5 s and at the end. A
# measurement, not a test (root: it makes network namespaces, removed on
# every path).
#
#   scripts/soak-agent-memory.sh [SECONDS] [--trace]
#
# SECONDS of churn, 40 by default; --trace: with every service call printed too.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/two-gateways.sh
source scripts/lib/two-gateways.sh
seconds=${1:-40}
shift || true
[[ $(id -u) -eq 0 ]] || { echo "soak-agent-memory: needs root to make network namespaces" >&2; exit 2; }
agent=${ERSPAN_AGENT:-build/host/tools/erspan-agent}
if [[ ! -x ${agent} ]]; then
  echo "building erspan-agent (host preset)..." >&2
  cmake --preset host >/dev/null
  cmake --build --preset host --target erspan-agent -j "$(scripts/build-jobs.sh)" >/dev/null
fi

sw="erspan-soak-sw-$$"
rt="erspan-soak-rt-$$"
work=$(mktemp -d)
agent_pid=""
cleanup() {
  stop_pid "${agent_pid}"
  ip netns del "${sw}" 2>/dev/null || true
  ip netns del "${rt}" 2>/dev/null || true
  rm -rf "${work}"
}
trap cleanup EXIT INT TERM

two_gateways "${sw}" "${rt}"
ip -n "${sw}" route add 10.9.0.0/16 via 10.1.0.1 dev a1
for ob in 1 2 3 4 5 6 7 8; do
  echo "observe add ${ob} dip 10.9.0.${ob} sip 192.0.2.1"
done >"${work}/ports"

"${agent}" --netns "${sw}" --explain --period 10 "$@" "${work}/ports" >"${work}/out" 2>&1 &
agent_pid=$!
rss() { awk '/^VmRSS:/ {print $2}' "/proc/${agent_pid}/status"; }

end=$((SECONDS + seconds))
via=10.1.0.1
measured_at=$((SECONDS + 2))
first=""
while ((SECONDS < end)); do
  via=$([[ ${via} == 10.1.0.1 ]] && echo 10.2.0.1 || echo 10.1.0.1)
  dev=$([[ ${via} == 10.1.0.1 ]] && echo a1 || echo a2)
  ip -n "${sw}" route replace 10.9.0.0/16 via "${via}" dev "${dev}"
  sleep 0.02
  if [[ -z ${first} ]] && ((SECONDS >= measured_at)); then
    first=$(rss)
  fi
done
last=$(rss)
[[ -z ${SOAK_SHOW:-} ]] || tail -n 30 "${work}/out" >&2
first=${first:-${last}}
moves=$(grep -c 'timer: observe' "${work}/out" || true)
printf 'erspan-agent --explain %s: %d s of route churn, %d ports moved, resident %.1f MB at 2 s, %.1f MB at the end (%+d KB)\n' \
  "$*" "${seconds}" "${moves}" "$(echo "${first} / 1024" | bc -l)" "$(echo "${last} / 1024" | bc -l)" $((last - first))
(( last - first <= 1024 )) || { echo "GROWS" >&2; exit 1; }
