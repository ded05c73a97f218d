#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Figures of the Linux platform, on demand (root): a namespace pair as the
# tests make it, with 1,000,000 kernel routes loaded on the switch side.
#
#   - the refresh cycle per record and per tick against the kernel (and the
#     netlink requests per record), beside the same cycle on the simulated
#     switch over the same network;
#   - the time from a route change (ip route replace) to the observe port
#     re-programmed by erspan-agent: on the netlink event (early tick), and
#     by the refresh timer alone (--timer-only, period 1000 ms).
#
#   scripts/bench-linux.sh [--routes N] [--changes N] [--build-dir DIR] [--no-latency]
#
# DIR: a build of the host preset elsewhere (default build/host).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/two-gateways.sh
source scripts/lib/two-gateways.sh

routes=1000000
changes=20
with_latency=1
build=build/host
while [[ $# -gt 0 ]]; do
  case "$1" in
    --routes) routes=$2; shift 2 ;;
    --changes) changes=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --no-latency) with_latency=0; shift ;;
    *) echo "usage: $0 [--routes N] [--changes N] [--build-dir DIR] [--no-latency]" >&2; exit 2 ;;
  esac
done
[[ $(id -u) -eq 0 ]] || { echo "bench-linux: needs root to make network namespaces" >&2; exit 2; }

scripts/install-deps.sh
cmake --preset host -B "${build}" >/dev/null
cmake --build "${build}" -j "$(scripts/build-jobs.sh)" --target erspan-agent linux_refresh_bench sim_refresh_bench

sw="erspan-bench-sw-$$"
rt="erspan-bench-rt-$$"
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

echo "==== loading ${routes} ECMP routes into the switch namespace"
start=$(date +%s.%N)
# /30 routes from 10.64.0.0, as linux_refresh_bench spreads its observe ports.
awk -v n="${routes}" 'BEGIN { for (r = 0; r < n; ++r) {
    a = 64 + int(r / 16384); b = int(r / 64) % 256; c = (r % 64) * 4;
    printf "route add 10.%d.%d.%d/30 nexthop via 10.1.0.1 dev a1 nexthop via 10.2.0.1 dev a2\n", a, b, c } }' \
  >"${work}/routes"
ip -n "${sw}" -batch "${work}/routes"
awk -v s="${start}" -v e="$(date +%s.%N)" 'BEGIN { printf "loaded in %.1f s\n", e - s }'

echo "==== refresh cycle per record (255 observe ports, unchanged cycles)"
"${build}/linux/linux_refresh_bench" --netns "${sw}" --routes "${routes}" --records 255 --cycles 50
"${build}/linux/sim_refresh_bench" --routes "${routes}" --records 255 --cycles 50

# Route change -> re-programmed observe port, as erspan-agent reports it.
# Each change moves observe 7 (10.9.0.9) to the other gateway; the time is
# from just before ip(8) starts to the agent's line (both wall clock).
# jitter: at most this many seconds of random wait before each change, so
# that changes fall anywhere in the timer's period.
latency() {
  local label=$1 jitter=$2
  shift 2
  echo "observe add 7 dip 10.9.0.9 sip 192.0.2.1" >"${work}/ports"
  coproc AGENT { exec "${build}/tools/erspan-agent" --netns "${sw}" --json "$@" "${work}/ports"; }
  agent_pid=${AGENT_PID}
  local line via=10.1.0.1 times=()
  # The first resolution (neighbour learnt after the miss at add).
  while read -r -t 10 -u "${AGENT[0]}" line; do
    [[ $(jq -r '.nh // empty' <<<"${line}") == "${via}" ]] && break
  done
  for ((i = 0; i < changes; ++i)); do
    via=$([[ ${via} == 10.1.0.1 ]] && echo 10.2.0.1 || echo 10.1.0.1)
    local dev=$([[ ${via} == 10.1.0.1 ]] && echo a1 || echo a2)
    sleep "$(awk -v j="${jitter}" -v s="${RANDOM}" 'BEGIN { srand(s); printf "%.3f", rand() * j }')"
    local t0
    t0=$(date +%s.%N)
    ip -n "${sw}" route replace 10.9.0.0/16 via "${via}" dev "${dev}"
    while read -r -t 10 -u "${AGENT[0]}" line; do
      if [[ $(jq -r '.nh // empty' <<<"${line}") == "${via}" ]]; then
        times+=("$(jq -r --arg t0 "${t0}" '(.time - ($t0 | tonumber)) * 1000' <<<"${line}")")
        break
      fi
    done
  done
  kill "${agent_pid}"
  wait "${agent_pid}" 2>/dev/null || true
  agent_pid=""
  if ((${#times[@]} == 0)); then
    echo "${label}: no change followed within 10 s (see the agent's --json lines)" >&2
    return 1
  fi
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="${label}" '
    { v[NR] = $1; sum += $1 }
    END { printf "%s: %d changes, median %.1f ms, min %.1f ms, max %.1f ms, mean %.1f ms\n",
                 label, NR, v[int((NR + 1) / 2)], v[1], v[NR], sum / NR }'
}

[[ ${with_latency} -eq 1 ]] || exit 0
echo "==== route change to re-programmed observe port (erspan-agent)"
latency "on the netlink event (period 600 s)" 0.05 --period 600000
latency "by the timer alone (period 1000 ms)" 1 --period 1000 --timer-only
