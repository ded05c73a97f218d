#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The warm restart, measured (root, on demand; not a test): 255 observe ports
# and a mirrored port under a steady stream of marked frames; the agent is
# killed (SIGKILL), then stopped (SIGTERM, a warm stop), and each time
# started again with the same command. Printed: the copies lost across each
# restart (frames sent into the mirrored port without a copy at the router)
# and the time the restarted agent took from its start to the first refresh
# done, as the agent itself reports it.
#
#   scripts/bench-warm-restart.sh [--build-dir build/host] [--rate FRAMES_PER_S]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/host
rate=2000
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--rate N]" >&2; exit 2 ;;
  esac
done
[[ $(id -u) -eq 0 ]] || { echo "$0: needs root (network namespaces)" >&2; exit 2; }
if [[ ! -x ${build}/tools/erspan-agent ]]; then
  cmake --preset host >/dev/null && cmake --build --preset host -j "$(scripts/build-jobs.sh)"
fi
agent=${build}/tools/erspan-agent
tag=wr$$
sw=${tag}-sw rt=${tag}-rt host=${tag}-host
work=$(mktemp -d /tmp/erspan-warm-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "${pid}" 2>/dev/null || true; done
  ip netns del "${sw}" 2>/dev/null || true
  ip netns del "${rt}" 2>/dev/null || true
  ip netns del "${host}" 2>/dev/null || true
  umount "${work}/bpffs" 2>/dev/null || true
  rm -rf "${work}"
}
trap cleanup EXIT

for ns in "${sw}" "${rt}" "${host}"; do ip netns add "${ns}"; ip -n "${ns}" link set lo up; done
for i in 1 2; do
  ip -n "${sw}" link add a$i type veth peer name b$i netns "${rt}"
  ip -n "${sw}" link set a$i up; ip -n "${rt}" link set b$i up
  ip -n "${sw}" addr add 10.$i.0.2/24 dev a$i; ip -n "${rt}" addr add 10.$i.0.1/24 dev b$i
done
ip -n "${sw}" route add 10.9.0.0/16 nexthop via 10.1.0.1 dev a1 nexthop via 10.2.0.1 dev a2
ip -n "${sw}" link add s0 type veth peer name h0 netns "${host}"
ip netns exec "${sw}" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
ip netns exec "${host}" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
ip -n "${sw}" link set s0 up; ip -n "${host}" link set h0 up
ip netns exec "${sw}" ping -c1 -W1 10.1.0.1 >/dev/null 2>&1 || true
ip netns exec "${sw}" ping -c1 -W1 10.2.0.1 >/dev/null 2>&1 || true

ports=${work}/ports.txt
for ob in $(seq 1 255); do
  echo "observe add ${ob} dip 10.9.$((ob / 200)).$((ob % 200 + 1)) sip 192.0.2.1"
done > "${ports}"
echo "mirror add s0 observe 7 rx" >> "${ports}"

args=(--netns "${sw}" --socket "${work}/ctl.sock" --bpffs "${work}/bpffs" --lock-dir "${work}/lock"
      --state "${work}/state" --period 1000 "${ports}")
start_agent() {
  "${agent}" "${args[@]}" > "${work}/agent.$1.out" 2>/dev/null &
  agent_pid=$!
  pids+=("${agent_pid}")
  for _ in $(seq 1 200); do
    grep -q "copies 7: out" "${work}/agent.$1.out" 2>/dev/null && return 0
    grep -q "warm start:" "${work}/agent.$1.out" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "the agent did not come up: ${work}/agent.$1.out" >&2; exit 1
}

cat > "${work}/send.py" <<'PY'
import socket, struct, sys, time
ifname, rate, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
s.bind((ifname, 0))
gap = 1.0 / rate
n = 0
end = time.monotonic() + seconds
nxt = time.monotonic()
while time.monotonic() < end:
    s.send(b"\xff" * 6 + b"\x02\x00\x5e\x10\x00\x01\x88\xb5" + struct.pack(">I", n) + b"z" * 46)
    n += 1
    nxt += gap
    delay = nxt - time.monotonic()
    if delay > 0:
        time.sleep(delay)
print(n)
PY

measure() {  # $1: the signal that stops the running agent, $2: a name
  ip netns exec "${rt}" tcpdump -ni b1 -w "${work}/$2.pcap" 'ip proto 47' 2>/dev/null &
  local dump=$!; pids+=("${dump}")
  sleep 0.5
  ip netns exec "${host}" python3 "${work}/send.py" h0 "${rate}" 3 > "${work}/$2.sent" &
  local sender=$!
  sleep 1
  kill "-$1" "${agent_pid}"; wait "${agent_pid}" 2>/dev/null || true
  sleep 0.3
  start_agent "$2-after"
  wait "${sender}"
  sleep 0.5
  kill "${dump}"; wait "${dump}" 2>/dev/null || true
  local sent copied first
  sent=$(cat "${work}/$2.sent")
  copied=$(tshark -r "${work}/$2.pcap" -Y 'erspan.spanid == 7' 2>/dev/null | wc -l)
  first=$(sed -n 's/.*the first refresh done in \([0-9.]*\) ms.*/\1/p' "${work}/agent.$2-after.out")
  printf '%-22s %8s %8s %8s %12s\n' "$2" "${sent}" "${copied}" "$((sent - copied))" "${first:-?}"
}

printf '%-22s %8s %8s %8s %12s\n' restart sent copied lost "first-ms"
start_agent first
measure KILL "sigkill"
measure TERM "warm-stop"
"${build}/tools/erspanctl" -s "${work}/ctl.sock" shutdown --clean >/dev/null
wait "${agent_pid}" 2>/dev/null || true
echo "255 observe ports, 1 mirrored port at ${rate} frames/s; $(nproc) cores, kernel $(uname -r)"
