#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# How fast erspan-agent follows the network, on demand (root; not a test).
#
# A switch namespace with two gateways (a1 -> 10.1.0.1, a2 -> 10.2.0.1 in the
# router namespace), BIRD 2 run by hand in the switch with its own
# configuration and control socket, announcing 10.9.0.0/16 via the first
# gateway (kernel metric 32) above a static fallback via the second (metric
# 200). The agent mirrors s0 to observe 7 (10.9.0.9), with a 600 s timer so
# that only the kernel's notifications can move it, and N times each:
#
#   withdraw   birdc disable: the port moves to a2         (birdc enable: back)
#   link down  ip link set a1 down: the port moves to a2    (up: back, neighbour relearnt)
#   MAC move   ip neigh replace 10.1.0.1 lladdr X: the entry's MAC follows (and back)
#
# Each sample is timed twice, both against the agent's "copies" event of
# the move (its "time", the wall clock just after the map entry was
# written):
#   command -> entry:       from just before the command starts;
#   notification -> entry:  from the first matching notification that
#                           `ip -ts monitor` in the switch namespace received
#                           (BIRD's and ip's own work left out).
# Then two bursts of 100,000 route changes (ip -batch): unrelated /32s added
# (and then deleted) with the observed destination's own /32 replaced between
# the gateways every 1,000 lines; the agent's last "copies" event and
# `erspanctl show observe 7` must give the burst's final state.
#
#   scripts/bench-agent-reaction.sh [--samples N] [--burst N] [--build-dir DIR] [--keep DIR]
#
# --keep DIR: the agent's events, the notifications and the samples are
# copied there for a closer look.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/two-gateways.sh
source scripts/lib/two-gateways.sh

samples=30
burst=100000
build=build/host
keep=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --samples) samples=$2; shift 2 ;;
    --burst) burst=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "usage: $0 [--samples N] [--burst N] [--build-dir DIR] [--keep DIR]" >&2; exit 2 ;;
  esac
done
[[ $(id -u) -eq 0 ]] || { echo "bench-agent-reaction: needs root to make network namespaces" >&2; exit 2; }
for tool in /usr/sbin/bird /usr/sbin/birdc jq python3 ip; do
  command -v "${tool}" >/dev/null || {
    echo "bench-agent-reaction: ${tool} is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

cmake --preset host -B "${build}" >/dev/null
cmake --build "${build}" -j 6 --target erspan-agent erspanctl >/dev/null

sw="erspan-react-sw-$$"
rt="erspan-react-rt-$$"
work=$(mktemp -d /tmp/erspan-react.XXXXXX)
events="${work}/events.jsonl"
monitor="${work}/monitor.txt"
agent_pid="" bird_pid="" monitor_pid=""
cleanup() {
  stop_pid "${monitor_pid}"
  stop_pid "${agent_pid}"  # removes its sessions, filters, qdiscs and pins
  stop_pid "${bird_pid}"
  ip netns del "${sw}" 2>/dev/null || true
  ip netns del "${rt}" 2>/dev/null || true
  umount "${work}/bpffs" 2>/dev/null || true
  if [[ -n "${keep}" ]]; then
    mkdir -p "${keep}" && cp "${work}"/*.jsonl "${work}"/*.txt "${work}"/*.err "${keep}/" 2>/dev/null || true
  fi
  rm -rf "${work}"
}
trap cleanup EXIT INT TERM

# ---- the network
two_gateways "${sw}" "${rt}"
# The mirrored port: its frames are copied to wherever observe 7 goes.
ip -n "${sw}" link add s0 type veth peer name h0
ip -n "${sw}" link set s0 up
ip -n "${sw}" link set h0 up
mac_of() { ip -n "${rt}" -j link show "$1" | jq -r '.[0].address'; }
mac1=$(mac_of b1)
mac2=$(mac_of b2)
moved_mac=02:00:5e:10:00:01
# Both gateways known from the start: the first move to a2 waits for no ARP.
ip -n "${sw}" neigh replace 10.1.0.1 lladdr "${mac1}" dev a1 nud permanent
ip -n "${sw}" neigh replace 10.2.0.1 lladdr "${mac2}" dev a2 nud permanent
ip -n "${sw}" route add 10.9.0.0/16 via 10.2.0.1 dev a2 metric 200

cat >"${work}/bird.conf" <<'EOF'
router id 10.1.0.2;
protocol device {}
protocol kernel { ipv4 { export all; }; metric 32; }
protocol static static1 { ipv4; route 10.9.0.0/16 via 10.1.0.1; }
EOF
ip netns exec "${sw}" /usr/sbin/bird -f -c "${work}/bird.conf" -s "${work}/bird.ctl" \
  -P "${work}/bird.pid" >"${work}/bird.log" 2>&1 &
bird_pid=$!
birdc() { /usr/sbin/birdc -s "${work}/bird.ctl" "$@" >/dev/null; }
bird_route() { ip -n "${sw}" route show 10.9.0.0/16 proto bird | grep -q "via 10.1.0.1"; }
for _ in $(seq 100); do bird_route && break; sleep 0.05; done
bird_route || { echo "BIRD did not install 10.9.0.0/16 within 5 s" >&2; cat "${work}/bird.log" >&2; exit 1; }

# ---- the agent
printf 'observe add 7 dip 10.9.0.9 sip 192.0.2.1\nmirror add s0 observe 7 both\n' >"${work}/ports"
mkdir -p "${work}/bpffs" "${work}/lock"
"${build}/tools/erspan-agent" --netns "${sw}" --socket "${work}/agent.sock" \
  --bpffs "${work}/bpffs" --lock-dir "${work}/lock" --period 600000 --json "${work}/ports" \
  >"${events}" 2>"${work}/agent.err" &
agent_pid=$!
TZ=UTC ip -n "${sw}" -ts monitor link route neigh >"${monitor}" 2>/dev/null &
monitor_pid=$!

# wait_copies SINCE FILTER TIMEOUT: the first copies event of observe 7 after
# line SINCE of the events that the jq FILTER selects, as its JSON line.
wait_copies() {
  local since=$1 filter=$2 deadline=$((SECONDS + $3)) line
  while ((SECONDS < deadline)); do
    line=$(tail -n +$((since + 1)) "${events}" |
      jq -c "select(.event == \"copies\" and .ob == 7 and (${filter}))" 2>/dev/null | head -n 1)
    [[ -n "${line}" ]] && { echo "${line}"; return 0; }
    kill -0 "${agent_pid}" 2>/dev/null || { echo "the agent stopped:" >&2; cat "${work}/agent.err" >&2; return 1; }
    sleep 0.005
  done
  echo "no copies event of observe 7 with ${filter} within $3 s" >&2
  return 1
}
lines() { wc -l <"${events}"; }
on_a1='.sending and ."out-dev" == "a1" and ."dst-mac" == "'"${mac1}"'"'
on_a2='.sending and ."out-dev" == "a2"'
wait_copies 0 "${on_a1}" 10 >/dev/null

# measure NAME FILTER TIMEOUT MONITOR-REGEX COMMAND...: one sample.
measure() {
  local name=$1 filter=$2 timeout=$3 pattern=$4
  shift 4
  local since t0 line
  since=$(lines)
  t0=${EPOCHREALTIME}
  "$@"
  line=$(wait_copies "${since}" "${filter}" "${timeout}") || exit 1
  jq -c --arg name "${name}" --arg t0 "${t0}" --arg pattern "${pattern}" \
    '{name: $name, t0: ($t0 | tonumber), event: .time, pattern: $pattern}' <<<"${line}" \
    >>"${work}/samples.jsonl"
}
# settle FILTER TIMEOUT: back to the start, unmeasured, and a pause so that
# BIRD and the kernel are quiet before the next sample.
settle() {
  wait_copies "$1" "$2" "$3" >/dev/null || exit 1
  sleep 0.2
}

echo "==== ${samples} samples each: withdraw, link down, MAC move (load $(cut -d' ' -f1-3 /proc/loadavg))"
for ((i = 0; i < samples; ++i)); do
  measure "BIRD withdraws the route (birdc disable)" "${on_a2}" 10 '10\.9\.0\.0/16' \
    birdc disable static1
  measure "BIRD announces it again (birdc enable)" "${on_a1}" 10 '10\.9\.0\.0/16' \
    birdc enable static1
  sleep 0.2
done
for ((i = 0; i < samples; ++i)); do
  measure "the neighbour's MAC moves (ip neigh replace)" '."dst-mac" == "'"${moved_mac}"'"' 10 \
    '10\.1\.0\.1 .*lladdr' ip -n "${sw}" neigh replace 10.1.0.1 lladdr "${moved_mac}" dev a1 nud permanent
  measure "the neighbour's MAC moves back" "${on_a1}" 10 '10\.1\.0\.1 .*lladdr' \
    ip -n "${sw}" neigh replace 10.1.0.1 lladdr "${mac1}" dev a1 nud permanent
  sleep 0.2
done
for ((i = 0; i < samples; ++i)); do
  measure "the first gateway's link goes down (ip link set a1 down)" "${on_a2}" 10 '(: a1@| dev a1 )' \
    ip -n "${sw}" link set a1 down
  since=$(lines)
  # Up again: BIRD announces the route once more, the flushed neighbour is
  # learnt again after the agent's miss.
  ip -n "${sw}" link set a1 up
  settle "${since}" "${on_a1}" 20
done
stop_pid "${monitor_pid}"
monitor_pid=""

# burst KIND FINAL-DEV: KIND add or del of BURST unrelated /32s, the
# observed /32 replaced every 1,000 lines, its last state FINAL-DEV.
burst() {
  local kind=$1 final=$2
  awk -v n="${burst}" -v kind="${kind}" -v final="${final}" 'BEGIN {
    for (r = 0; r < n; ++r) {
      if (r % 1000 == 999) {
        k = int(r / 1000); last = (r + 1000 >= n)
        dev = last ? final : ((k % 2) ? "a2" : "a1")
        if (last && kind == "del") { print "route del 10.9.0.9/32"; continue }
        printf "route replace 10.9.0.9/32 via 10.%s.0.1 dev %s\n", substr(dev, 2), dev
      } else {
        printf "route %s 10.%d.%d.%d/32 via 10.2.0.1 dev a2\n", kind, 128 + int(r / 65536),
               int(r / 256) % 256, r % 256
      }
    } }' >"${work}/burst-${kind}"
  local since t0 t1 quiet=0 before
  since=$(lines)
  t0=${EPOCHREALTIME}
  ip -n "${sw}" -batch "${work}/burst-${kind}"
  t1=${EPOCHREALTIME}
  # Followed when nothing new comes for 2 s (60 s at most).
  before=$(lines)
  for ((s = 0; s < 600 && quiet < 20; ++s)); do
    sleep 0.1
    if [[ $(lines) -eq ${before} ]]; then quiet=$((quiet + 1)); else quiet=0; before=$(lines); fi
  done
  local shown
  shown=$("${build}/tools/erspanctl" -s "${work}/agent.sock" --json show observe 7 |
    jq -c '[.. | objects | select(has("copies")) | .copies."out-dev"] | first')
  tail -n +$((since + 1)) "${events}" | jq -s -c --arg kind "${kind}" --arg final "${final}" \
    --arg t0 "${t0}" --arg t1 "${t1}" --arg shown "${shown}" --argjson n "${burst}" '
    [.[] | select(.event == "copies" and .ob == 7)] as $c |
    {kind: $kind, lines: $n, final: $final, batch_s: (($t1 | tonumber) - ($t0 | tonumber)),
     copies: ($c | length), last: ($c | last | ."out-dev"),
     last_after_s: (($c | last | .time) - ($t0 | tonumber)),
     shown: ($shown | fromjson),
     overruns: ([.[] | select(.cause == "netlink overrun")] | length)}' >>"${work}/bursts.jsonl"
}
echo "==== bursts of ${burst} route changes"
burst add a2
burst del a1

python3 - "${work}/samples.jsonl" "${monitor}" "${work}/bursts.jsonl" <<'EOF'
import calendar, json, re, statistics, sys
from datetime import datetime

samples = [json.loads(l) for l in open(sys.argv[1])]
notes = []  # (time, text) of every notification ip monitor received
for line in open(sys.argv[2], errors="replace"):
    m = re.match(r"\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.(\d{6})\](.*)", line)
    if m:
        t = calendar.timegm(datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S").timetuple())
        notes.append((t + int(m.group(2)) / 1e6, m.group(3)))

rows, order = {}, []
for s in samples:
    if s["name"] not in rows:
        rows[s["name"]] = ([], [])
        order.append(s["name"])
    rows[s["name"]][0].append((s["event"] - s["t0"]) * 1000)
    seen = next((t for t, text in notes if t >= s["t0"] and re.search(s["pattern"], text)), None)
    if seen is not None and seen <= s["event"]:
        rows[s["name"]][1].append((s["event"] - seen) * 1000)

def cells(v):
    if not v:
        return "     -        -        -"
    return f"{statistics.median(v):7.2f}  {min(v):7.2f}  {max(v):7.2f}"

print(f"\n{'change (ms)':58} {'n':>3}  {'command -> entry':^25}   {'notification -> entry':^25}")
print(f"{'':58} {'':>3}  {'median':>7}  {'min':>7}  {'max':>7}   {'median':>7}  {'min':>7}  {'max':>7}  (n)")
for name in order:
    cmd, note = rows[name]
    print(f"{name:58} {len(cmd):3}  {cells(cmd)}   {cells(note)}  ({len(note)})")

print()
ok = True
for b in (json.loads(l) for l in open(sys.argv[3])):
    good = b["last"] == b["final"] and b["shown"] == b["final"]
    ok = ok and good
    print(f"burst: {b['lines']} lines of route {b['kind']} in {b['batch_s']:.2f} s; "
          f"{b['copies']} copies events of observe 7, the last {b['last_after_s']:.3f} s after "
          f"the start, out {b['last']}; erspanctl shows out {b['shown']}; expected "
          f"{b['final']}: {'followed' if good else 'NOT FOLLOWED'}; netlink overruns {b['overruns']}")
sys.exit(0 if ok else 1)
EOF
