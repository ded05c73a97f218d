#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The mirror's cost, on demand (root; not a test): one sender as fast as it
# can (linux/bench/frame_blaster: AF_PACKET, sendmmsg, qdisc bypassed,
# pinned to one CPU) into a mirrored source port, for a fixed time, with
# 64-byte and 1000-byte frames, in four ways in one run:
#
#   none   no mirror at all: what the source port takes;
#   clone  tc matchall (or u32 matching every frame, where the kernel has no
#          matchall) + mirred egress mirror to the out port: a plain kernel
#          clone, no encapsulation (the floor);
#   ours   erspan-agent's data plane: clone, ERSPAN type II encapsulation;
#   ovs    Open vSwitch's userspace datapath (datapath_type=netdev), a
#          mirror to an erspan port (ERSPAN type II), run by hand in a
#          namespace of its own.
#
# Frames are counted at the source port (rx of s0 / o0, `ip -s -j link`),
# copies at the router's interface (rx of b1 / d1), both over the sending
# time (copies that OVS still sends after the sender stops are counted too:
# a second's drain). The namespaces are scripts/lib/mirror-lab.sh's.
#
#   scripts/bench-mirror.sh [--seconds S] [--rounds N] [--cpu C] [--build-dir DIR]
#
# Each figure is the median of N rounds (default 3) of S seconds (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=5
rounds=3
cpu=2
build=build/host
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--rounds N] [--cpu C] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done

# shellcheck source=lib/mirror-lab.sh
source scripts/lib/mirror-lab.sh
why=$(lab_unavailable 1)
[[ -z "${why}" ]] || { echo "bench-mirror: ${why}" >&2; exit 2; }

if [[ ! -x "${build}/tools/erspan-agent" || ! -x "${build}/linux/frame_blaster" ]]; then
  cmake --preset host -B "${build}" >/dev/null
  cmake --build "${build}" -j 6 --target erspan-agent frame_blaster
fi
agent="${build}/tools/erspan-agent"
blaster="${build}/linux/frame_blaster"

lab_init bench
trap lab_cleanup EXIT
trap 'exit 1' INT TERM HUP
lab_netns ovs
# The router takes no copy further than its device: dropped at tc ingress
# on b1 and d1 (the device's rx counters count them before), so that every
# kind of copy costs the receiving namespace the same (an encapsulated copy
# would otherwise be routed there, a plain clone dropped as another host's).
# The drop is a one-instruction classic BPF program, `return TC_ACT_SHOT`
# in direct-action mode (no gact needed), for IPv4 (our copies, OVS's) and
# the sender's EtherType (the plain clones); ARP passes, the agent and OVS
# need the router's answers.
for dev in b1 d1; do
  ip netns exec "${LAB_R}" tc qdisc add dev "${dev}" clsact
  for proto in ip 0x88b5; do
    ip netns exec "${LAB_R}" tc filter add dev "${dev}" ingress protocol "${proto}" \
      bpf da bytecode '1,6 0 0 2,'
  done
done

declare -A frames=() copies=() sents=()  # "mode size" -> one figure a round
declare -A result=()                      # "mode size" -> "frames/s copies/s sent/s"

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure MODE SIZE SENDER_IF PORT_NS PORT_IF COPY_IF: one round's figures.
measure() {
  local mode=$1 size=$2 sender=$3 port_ns=$4 port_if=$5 copy_if=$6
  local f0 c0 f1 c1 out sent took key="$1 $2"
  f0=$(lab_counter "${port_ns}" "${port_if}" rx packets)
  c0=$(lab_counter "${LAB_R}" "${copy_if}" rx packets)
  out=$(ip netns exec "${LAB_H}" taskset -c "${cpu}" "${blaster}" "${sender}" "${size}" \
    1000000000000 "${seconds}")
  read -r _ sent _ took _ _ <<<"${out}"
  f1=$(lab_counter "${port_ns}" "${port_if}" rx packets)
  sleep 1  # what is still queued (OVS's socket) reaches the router
  c1=$(lab_counter "${LAB_R}" "${copy_if}" rx packets)
  frames[${key}]+=" $(awk -v a="${f0}" -v b="${f1}" -v t="${took}" 'BEGIN { printf "%.0f", (b - a) / t }')"
  copies[${key}]+=" $(awk -v a="${c0}" -v b="${c1}" -v t="${took}" 'BEGIN { printf "%.0f", (b - a) / t }')"
  sents[${key}]+=" $(awk -v s="${sent}" -v t="${took}" 'BEGIN { printf "%.0f", s / t }')"
}

sizes=(60 996)  # without the FCS: 64- and 1000-byte frames on the wire
modes=(none clone ours ovs)

# The plain clone: matchall where the kernel has it; else u32 matching every
# frame (a kernel without cls_matchall), the same clone.
clone_on() {
  ip netns exec "${LAB_S}" tc qdisc add dev s0 clsact
  if ip netns exec "${LAB_S}" tc filter add dev s0 ingress matchall \
    action mirred egress mirror dev a1 2>/dev/null; then
    clone_filter="tc matchall"
  else
    ip netns exec "${LAB_S}" tc filter add dev s0 ingress protocol all u32 match u32 0 0 \
      action mirred egress mirror dev a1
    clone_filter="tc u32 matching every frame (no matchall in this kernel)"
  fi
}
clone_off() { ip netns exec "${LAB_S}" tc qdisc del dev s0 clsact; }

# Open vSwitch runs throughout (idle but for its own rounds: its source is
# h1, not h0); the agent and the tc clone take turns on s0. The modes take
# turns within every round, so that the machine's other load spreads over
# all of them alike.
lab_ovs_start "$(lab_ifindex "${LAB_S}" s0)" >"${LAB_DIR}/ovs-start.log" 2>&1 ||
  { cat "${LAB_DIR}/ovs-start.log"; exit 1; }
for ((r = 1; r <= rounds; r++)); do
  echo "==== round ${r} of ${rounds}"
  for size in "${sizes[@]}"; do measure none "${size}" h0 "${LAB_S}" s0 b1; done
  clone_on
  for size in "${sizes[@]}"; do measure clone "${size}" h0 "${LAB_S}" s0 b1; done
  clone_off
  lab_agent_start "${agent}" rx
  for size in "${sizes[@]}"; do measure ours "${size}" h0 "${LAB_S}" s0 b1; done
  echo "  agent: $(lab_agent_counters)"
  lab_agent_stop
  for size in "${sizes[@]}"; do measure ovs "${size}" h1 "${LAB_O}" o0 d1; done
done
lab_ovs_stop

for size in "${sizes[@]}"; do
  for mode in "${modes[@]}"; do
    key="${mode} ${size}"
    result[${key}]="$(median <<<"${frames[${key}]}") $(median <<<"${copies[${key}]}") $(median <<<"${sents[${key}]}")"
    echo "  ${mode} $((size + 4))-byte frames, every round: frames/s${frames[${key}]}; copies/s${copies[${key}]}"
  done
done
field() { cut -d' ' -f"$2" <<<"${result[$1]}"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

echo
echo "==== $(nproc) CPUs ($(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)), kernel $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "sender pinned to CPU ${cpu}, ${rounds} rounds of ${seconds} s, medians"
printf '%-6s %-6s %14s %14s %14s\n' mode frame "frames/s" "copies/s" "sent/s"
for size in "${sizes[@]}"; do
  for mode in none clone ours ovs; do
    printf '%-6s %-6s %14s %14s %14s\n' "${mode}" "$((size + 4))" \
      "$(field "${mode} ${size}" 1)" "$(field "${mode} ${size}" 2)" "$(field "${mode} ${size}" 3)"
  done
done
# Ratios of the medians, and the median of each round's own ratio (the
# modes of a round ran within a minute of each other).
paired() {  # paired LIST_A LIST_B: median of a_i / b_i
  paste <(tr ' ' '\n' <<<"$1" | grep .) <(tr ' ' '\n' <<<"$2" | grep .) |
    awk '$2 > 0 { printf "%.4f\n", $1 / $2 }' | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'
}
echo
echo "clone: ${clone_filter}, mirred egress mirror dev a1"
for size in "${sizes[@]}"; do
  echo "$((size + 4))-byte frames: ours/clone copies $(ratio "$(field "ours ${size}" 2)" "$(field "clone ${size}" 2)")" \
    "(per round $(paired "${copies[ours ${size}]}" "${copies[clone ${size}]}"); goal >= 0.90)," \
    "ours/ovs copies $(ratio "$(field "ours ${size}" 2)" "$(field "ovs ${size}" 2)")" \
    "(per round $(paired "${copies[ours ${size}]}" "${copies[ovs ${size}]}"); goal >= 1.5)," \
    "frames with ours/none $(ratio "$(field "ours ${size}" 1)" "$(field "none ${size}" 1)")"
done
