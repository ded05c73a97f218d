#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Our ERSPAN type II copies beside those of an independent encapsulator:
# Open vSwitch's userspace datapath, run by hand in a namespace of the
# test's own, mirrors the same frames to an erspan port with the same
# session id, index, addresses, TTL and DSCP. Both sets of copies are
# captured at the router and decoded twice, by tshark and by
# erspan_outer.py; every outer field must agree between the two decoders,
# and between the two encapsulators except:
#   - eth.dst / eth.src: each side's own router interface and out port,
#     checked against those instead;
#   - ip.id, ip.checksum, gre.sequence_number: per sender by nature (each
#     side's checksum is checked to be right, each side's sequence to count
#     up by one);
#   - the known differences in KNOWN below, each with why.
# Every difference is printed. Root only; exit 77 (skipped) saying why
# elsewhere, or without Open vSwitch.
#
#   ovs_peer_test.sh AGENT FRAME_BLASTER
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/lib/mirror-lab.sh
source "${here}/../../scripts/lib/mirror-lab.sh"

agent=${1:?usage: ovs_peer_test.sh AGENT FRAME_BLASTER}
blaster=${2:?usage: ovs_peer_test.sh AGENT FRAME_BLASTER}
why=$(lab_unavailable 1)
for tool in tshark tcpdump jq python3; do
  [[ -n "${why}" ]] || command -v "${tool}" >/dev/null || why="no ${tool}"
done
if [[ -n "${why}" ]]; then
  echo "SKIPPED: ovs peer comparison: ${why}"
  exit 77
fi

# Not the defaults: both sides are told the same TTL and DSCP.
LAB_TTL=33
LAB_DSCP=10
lab_init peer
trap lab_cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

lab_netns ovs || { echo "FAIL: the namespaces could not be made"; exit 1; }
lab_agent_start "${agent}" rx || exit 1
src_ifindex=$(lab_ifindex "${LAB_S}" s0)
lab_ovs_start "${src_ifindex}" >"${LAB_DIR}/ovs-start.log" 2>&1 ||
  { cat "${LAB_DIR}/ovs-start.log"; echo "FAIL: Open vSwitch did not start"; exit 1; }

FIELDS=(eth.dst eth.src eth.type
  ip.version ip.hdr_len ip.dsfield ip.len ip.id ip.flags ip.frag_offset ip.ttl ip.proto
  ip.checksum ip.src ip.dst
  gre.flags_and_version gre.proto gre.sequence_number
  erspan.version erspan.vlan erspan.cos erspan.encap erspan.truncated erspan.spanid
  erspan.reserved erspan.index)
PER_SENDER=" ip.id ip.checksum gre.sequence_number "

# field -> why the two sides may differ there, per case (set before each).
declare -A KNOWN=()

tshark_fields() {  # FILE: the FIELDS of every frame, outer occurrence
  local args=() f
  for f in "${FIELDS[@]}"; do args+=(-e "${f}"); done
  tshark -r "$1" -T fields -E occurrence=f -E separator=/t "${args[@]}" 2>/dev/null
}

# capture IF FILE COUNT: tcpdump in the router namespace, started and
# listening before this returns; its pid in capture_pid.
capture() {
  ip netns exec "${LAB_R}" timeout 20 tcpdump -n -U -i "$1" -c "$3" -w "$2" \
    "ip proto 47" 2>"$2.err" &
  capture_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q "listening on" "$2.err" && return 0
    sleep 0.05
  done
  return 1
}

# One case: COUNT frames of SIZE (tagged with TCI when given) through both
# mirrors; both sides' copies compared field by field.
check_case() {
  local name=$1 size=$2 count=$3 tci=${4:-}
  local ours="${LAB_DIR}/${name}-ours.pcap" theirs="${LAB_DIR}/${name}-ovs.pcap"
  echo "==== ${name}: ${count} frames of ${size} bytes${tci:+, 802.1Q TCI ${tci}}"
  capture b1 "${ours}" "${count}" || { fail "${name}: tcpdump on b1 did not start"; return; }
  local ours_pid=${capture_pid}
  capture d1 "${theirs}" "${count}" || { fail "${name}: tcpdump on d1 did not start"; return; }
  local theirs_pid=${capture_pid}
  ip netns exec "${LAB_H}" "${blaster}" h0 "${size}" "${count}" 5 ${tci} >/dev/null || fail "${name}: send on h0"
  ip netns exec "${LAB_H}" "${blaster}" h1 "${size}" "${count}" 5 ${tci} >/dev/null || fail "${name}: send on h1"
  wait "${ours_pid}" || fail "${name}: not ${count} copies from the agent at b1"
  wait "${theirs_pid}" || fail "${name}: not ${count} copies from Open vSwitch at d1"

  local side file
  for side in ours ovs; do
    file="${LAB_DIR}/${name}-${side}.pcap"
    tshark_fields "${file}" >"${file}.tshark"
    python3 "${here}/erspan_outer.py" "${file}" >"${file}.own" || fail "${name}: ${side}: own decoder"
    # Both decoders see the same outer headers.
    if ! diff <(cut -f1-${#FIELDS[@]} "${file}.own") "${file}.tshark" >"${file}.decoders"; then
      fail "${name}: ${side}: tshark and erspan_outer.py disagree:"
      cat "${file}.decoders"
    fi
    # Each side's checksum right, its sequence counting up by one.
    awk -F'\t' -v n="${#FIELDS[@]}" -v side="${side}" -v name="${name}" '
      $(n + 1) != "1" { printf "FAIL: %s: %s: frame %d: bad IPv4 checksum\n", name, side, NR; bad = 1 }
      NR > 1 && $18 != prev + 1 { printf "FAIL: %s: %s: sequence %s after %s\n", name, side, $18, prev; bad = 1 }
      { prev = $18 }
      END { exit bad }' "${file}.own" || failures=$((failures + 1))
  done

  # Each side's MACs: its router interface, its out port.
  local want_ours="$(lab_mac "${LAB_R}" b1) $(lab_mac "${LAB_S}" a1)"
  local want_ovs="$(lab_mac "${LAB_R}" d1) $(lab_mac "${LAB_O}" br-phy)"
  local got_ours got_ovs
  got_ours=$(awk -F'\t' '{print $1, $2}' "${ours}.own" | sort -u)
  got_ovs=$(awk -F'\t' '{print $1, $2}' "${theirs}.own" | sort -u)
  [[ "${got_ours}" == "${want_ours}" ]] || fail "${name}: our MACs ${got_ours}, want ${want_ours}"
  [[ "${got_ovs}" == "${want_ovs}" ]] || fail "${name}: Open vSwitch's MACs ${got_ovs}, want ${want_ovs}"

  # Field by field, frame by frame (the copies come in the order sent).
  local frame=0 a b i field
  while IFS= read -r a && IFS= read -r b <&3; do
    frame=$((frame + 1))
    local -a fa fb
    IFS=$'\t' read -r -a fa <<<"${a}"
    IFS=$'\t' read -r -a fb <<<"${b}"
    for ((i = 0; i < ${#FIELDS[@]}; i++)); do
      field=${FIELDS[i]}
      [[ "${fa[i]}" == "${fb[i]}" ]] && continue
      case "${field}" in eth.dst | eth.src) continue ;; esac
      if [[ "${PER_SENDER}" == *" ${field} "* ]]; then
        ((frame == 1)) && echo "  differs (per sender, aside): ${field}: ours ${fa[i]}, ovs ${fb[i]}"
        continue
      fi
      if [[ -n "${KNOWN[${field}]:-}" ]]; then
        ((frame == 1)) && echo "  differs (known: ${KNOWN[${field}]}): ${field}: ours ${fa[i]}, ovs ${fb[i]}"
        continue
      fi
      fail "${name}: frame ${frame}: ${field}: ours ${fa[i]}, ovs ${fb[i]}"
    done
    # The mirrored frame itself, byte for byte.
    if [[ "${fa[-1]}" != "${fb[-1]}" ]]; then
      if [[ -n "${KNOWN[inner]:-}" ]]; then
        ((frame == 1)) && echo "  differs (known: ${KNOWN[inner]}): inner frame: ours ${fa[-1]:0:40}..., ovs ${fb[-1]:0:40}..."
      else
        fail "${name}: frame ${frame}: inner frame: ours ${fa[-1]:0:40}..., ovs ${fb[-1]:0:40}..."
      fi
    fi
  done <"${ours}.own" 3<"${theirs}.own"
  ((frame == count)) || fail "${name}: compared ${frame} frames, want ${count}"
  echo "  compared ${frame} copies a side; the first copies, ours and Open vSwitch's:"
  paste <(printf '%s\n' "${FIELDS[@]}") <(head -1 "${ours}.own" | tr '\t' '\n' | head -${#FIELDS[@]}) \
    <(head -1 "${theirs}.own" | tr '\t' '\n' | head -${#FIELDS[@]}) |
    awk -F'\t' '{ printf "    %-22s %-18s %s\n", $1, $2, $3 }'
}

check_case untagged-64 60 4
check_case untagged-1000 996 4

# A tagged frame: the kernel takes the tag off on receive (it travels beside
# the frame), and each side carries it its own way. Ours, by the format: the
# original VLAN and CoS in the ERSPAN header, En 2 (802.1Q encapsulated), the
# frame without its tag. Open vSwitch puts the tag back into the frame and
# says VLAN 0, CoS 0, En 0 ("originally without VLAN tag"), which the frame
# it carries contradicts (that would be En 3, with VLAN and CoS filled in).
# Apart from where the tag is, both must carry the same frame.
KNOWN=([ip.len]="OVS's inner frame keeps its 4-byte tag"
  [erspan.vlan]="ours: the original VLAN; OVS: 0" [erspan.cos]="ours: the original priority; OVS: 0"
  [erspan.encap]="ours: 2, 802.1Q encapsulated; OVS: 0, originally untagged"
  [inner]="OVS keeps the tag in the frame, ours carries it in the header")
check_case tagged-64 60 4 24676  # priority 3, VLAN 100
python3 - "${LAB_DIR}/tagged-64-ours.pcap.own" "${LAB_DIR}/tagged-64-ovs.pcap.own" <<'PY' || fail "tagged-64: the tags"
import sys
ours = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])]
ovs = [l.rstrip("\n").split("\t") for l in open(sys.argv[2])]
bad = 0
for n, (a, b) in enumerate(zip(ours, ovs), 1):
    vlan, cos, en = int(a[19]), int(a[20]), int(a[21])
    tag = "8100%04x" % ((cos << 13) | vlan)
    with_tag = a[-1][:24] + tag + a[-1][24:]
    checks = [(vlan, cos, en) == (100, 3, 2), int(b[6]) == int(a[6]) + 4, with_tag == b[-1]]
    if not all(checks):
        print(f"FAIL: tagged-64: frame {n}: VLAN/CoS/En {vlan}/{cos}/{en}, lengths {a[6]}/{b[6]}, "
              f"our frame with its tag put back {'is' if checks[2] else 'is not'} Open vSwitch's")
        bad = 1
print("  tagged-64: ours with VLAN 100, CoS 3, En 2; with the tag put back the frames are the same")
sys.exit(bad)
PY
KNOWN=()

counters=$(lab_agent_counters)
echo "agent: ${counters}"
[[ "${counters}" == *"sent 12 "* ]] || fail "the agent's counters say ${counters:-nothing}, want 12 sent"

if ((failures > 0)); then
  echo "ovs peer comparison: ${failures} failed"
  exit 1
fi
echo "ovs peer comparison: passed"
