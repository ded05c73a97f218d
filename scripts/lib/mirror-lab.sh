# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# A mirror lab in network namespaces, shared by the peer comparison test and
# the mirror benchmark (source it; root only). Four namespaces, names unique
# to the calling process:
#
#   ${LAB_H} (source)  h0 ----------- s0  ${LAB_S} (switch: erspan-agent, tc)
#                                         a1 10.1.0.2 ---- b1 10.1.0.1  ${LAB_R}
#                      h1 ----------- o0  ${LAB_O} (Open vSwitch, userspace)
#                                         c1 (br-phy 10.3.0.2) ---- d1 10.3.0.1  ${LAB_R}
#
# Both mirrors copy what the source sends into s0 / o0 to observe index 7:
# ERSPAN type II to 10.9.0.9 from 192.0.2.1, via the router (${LAB_R}),
# where the copies are counted and captured (b1 from us, d1 from OVS). The
# router does not forward: the copies end there.
#
# lab_cleanup removes everything on every path: call it from an EXIT trap.

LAB_OB=7
LAB_DIP=10.9.0.9
LAB_SIP=192.0.2.1
LAB_TTL=${LAB_TTL:-64}   # the outer header's, on both mirrors
LAB_DSCP=${LAB_DSCP:-0}
LAB_AGENT_PID=""
LAB_OVS_STARTED=""

# lab_init TAG: names and a private directory; nothing made yet.
lab_init() {
  local tag=$1
  LAB_H="erspan-${tag}-h-$$"
  LAB_S="erspan-${tag}-s-$$"
  LAB_O="erspan-${tag}-o-$$"
  LAB_R="erspan-${tag}-r-$$"
  LAB_DIR=$(mktemp -d "/tmp/erspan-${tag}-XXXXXX")
  LAB_OVS_DIR="${LAB_DIR}/ovs"
}

lab_cleanup() {
  set +e  # every step is tried, whatever failed before
  lab_agent_stop
  lab_ovs_stop
  local ns
  for ns in "${LAB_H:-}" "${LAB_S:-}" "${LAB_O:-}" "${LAB_R:-}"; do
    [[ -n "${ns}" ]] && ip netns del "${ns}" 2>/dev/null
  done
  if [[ -n "${LAB_DIR:-}" && -d "${LAB_DIR}" ]]; then
    # The agent mounts a BPF file system here; a killed agent leaves it.
    mountpoint -q "${LAB_DIR}/bpffs" 2>/dev/null && umount "${LAB_DIR}/bpffs"
    rm -rf "${LAB_DIR}"
  fi
  return 0
}

# Why the lab cannot run here ("" when it can); OVS is asked for by ovs=1.
lab_unavailable() {
  local ovs=${1:-0}
  [[ $(id -u) -eq 0 ]] || { echo "needs root to make network namespaces"; return; }
  ip netns add "erspan-probe-$$" 2>/dev/null || { echo "cannot make a network namespace"; return; }
  ip netns del "erspan-probe-$$"
  command -v tc >/dev/null || { echo "no tc (iproute2)"; return; }
  if [[ ${ovs} == 1 ]]; then
    command -v ovs-vswitchd >/dev/null && command -v ovsdb-server >/dev/null &&
      [[ -f /usr/share/openvswitch/vswitch.ovsschema ]] ||
      { echo "no Open vSwitch (openvswitch-switch)"; return; }
    [[ -c /dev/net/tun ]] || { echo "no /dev/net/tun for OVS's internal ports"; return; }
  fi
  echo ""
}

lab_mac() {  # lab_mac NS IF
  ip -n "$1" -j link show dev "$2" | jq -r '.[0].address'
}

lab_ifindex() {  # lab_ifindex NS IF
  ip -n "$1" -j link show dev "$2" | jq -r '.[0].ifindex'
}

# lab_counter NS IF rx|tx packets|bytes|dropped
lab_counter() {
  ip -n "$1" -s -j link show dev "$2" | jq -r ".[0].stats64.$3.$4"
}

# The four namespaces and their links; `ovs` adds the OVS side (h1, o0, c1, d1).
lab_netns() {
  local with_ovs=${1:-}
  local ns
  for ns in "${LAB_H}" "${LAB_S}" "${LAB_R}" ${with_ovs:+"${LAB_O}"}; do
    ip netns add "${ns}"
    ip netns exec "${ns}" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip -n "${ns}" link set lo up
  done
  ip -n "${LAB_H}" link add h0 type veth peer name s0 netns "${LAB_S}"
  ip -n "${LAB_S}" link add a1 type veth peer name b1 netns "${LAB_R}"
  ip -n "${LAB_H}" link set h0 up
  ip -n "${LAB_S}" link set s0 up
  ip -n "${LAB_S}" link set a1 up
  ip -n "${LAB_R}" link set b1 up
  ip -n "${LAB_S}" addr add 10.1.0.2/24 dev a1
  ip -n "${LAB_R}" addr add 10.1.0.1/24 dev b1
  ip -n "${LAB_S}" route add 10.9.0.0/16 via 10.1.0.1 dev a1
  if [[ -n "${with_ovs}" ]]; then
    ip -n "${LAB_H}" link add h1 type veth peer name o0 netns "${LAB_O}"
    ip -n "${LAB_O}" link add c1 type veth peer name d1 netns "${LAB_R}"
    ip -n "${LAB_H}" link set h1 up
    ip -n "${LAB_O}" link set o0 up
    ip -n "${LAB_O}" link set c1 up
    ip -n "${LAB_R}" link set d1 up
    ip -n "${LAB_R}" addr add 10.3.0.1/24 dev d1
  fi
}

# lab_agent_start AGENT [rx|tx|both]: our mirror of s0 to observe 7; waits
# until the observe port goes out a1 (the agent learns the router itself).
lab_agent_start() {
  local agent=$1 dirs=${2:-rx}
  cat >"${LAB_DIR}/ports.txt" <<PORTS
observe add ${LAB_OB} dip ${LAB_DIP} sip ${LAB_SIP} ttl ${LAB_TTL} dscp ${LAB_DSCP}
mirror add s0 observe ${LAB_OB} ${dirs}
PORTS
  "${agent}" --netns "${LAB_S}" --period 200 --bpffs "${LAB_DIR}/bpffs" \
    --lock-dir "${LAB_DIR}/lock" --socket "${LAB_DIR}/agent.sock" "${LAB_DIR}/ports.txt" \
    >"${LAB_DIR}/agent.out" 2>"${LAB_DIR}/agent.err" &
  LAB_AGENT_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q "observe ${LAB_OB} dip ${LAB_DIP}: out a1 " "${LAB_DIR}/agent.out" && return 0
    kill -0 "${LAB_AGENT_PID}" 2>/dev/null || break
    sleep 0.1
  done
  echo "erspan-agent did not program observe ${LAB_OB}:" >&2
  cat "${LAB_DIR}/agent.out" "${LAB_DIR}/agent.err" >&2
  return 1
}

# The agent's counters line for observe 7 (SIGUSR1), "" when none came.
lab_agent_counters() {
  local before
  before=$(grep -c "] counters observe ${LAB_OB}:" "${LAB_DIR}/agent.out" || true)
  kill -USR1 "${LAB_AGENT_PID}"
  local i
  for ((i = 0; i < 50; i++)); do
    if (($(grep -c "] counters observe ${LAB_OB}:" "${LAB_DIR}/agent.out" || true) > before)); then
      grep "] counters observe ${LAB_OB}:" "${LAB_DIR}/agent.out" | tail -1 | sed 's/^\[[^]]*\] //'
      return 0
    fi
    sleep 0.1
  done
}

lab_agent_stop() {
  [[ -n "${LAB_AGENT_PID}" ]] || return 0
  kill -TERM "${LAB_AGENT_PID}" 2>/dev/null || true
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 "${LAB_AGENT_PID}" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "${LAB_AGENT_PID}" 2>/dev/null || true
  wait "${LAB_AGENT_PID}" 2>/dev/null || true
  LAB_AGENT_PID=""
  return 0
}

lab_vsctl() { ovs-vsctl --db="unix:${LAB_OVS_DIR}/db.sock" --timeout=10 "$@"; }
lab_appctl() { ovs-appctl -t "${LAB_OVS_DIR}/vswitchd.ctl" --timeout=10 "$@"; }

# Open vSwitch by hand in ${LAB_O}: its database, run and log files in
# ${LAB_OVS_DIR}, the userspace datapath, and a mirror of o0 to an erspan
# port with what our observe 7 has (key = session id, erspan_idx = IDX).
#
# br-int: o0 and the erspan port er0; br-phy: the underlay, c1 and the
# internal port br-phy (a tap) that holds 10.3.0.2 and the tunnel's source
# 192.0.2.1 (OVS only sends from a local address). OVS routes its tunnels by
# its own table: a user route to the destination via the router, and the
# router's MAC set, so the first copies are not lost to ARP.
lab_ovs_start() {
  local idx=$1
  mkdir -p "${LAB_OVS_DIR}"
  export OVS_RUNDIR="${LAB_OVS_DIR}" OVS_LOGDIR="${LAB_OVS_DIR}" OVS_DBDIR="${LAB_OVS_DIR}"
  ovsdb-tool create "${LAB_OVS_DIR}/conf.db" /usr/share/openvswitch/vswitch.ovsschema
  LAB_OVS_STARTED=1
  ip netns exec "${LAB_O}" ovsdb-server "${LAB_OVS_DIR}/conf.db" \
    --remote="punix:${LAB_OVS_DIR}/db.sock" --unixctl="${LAB_OVS_DIR}/ovsdb.ctl" \
    --pidfile="${LAB_OVS_DIR}/ovsdb.pid" --log-file="${LAB_OVS_DIR}/ovsdb.log" \
    --no-chdir --detach
  lab_vsctl --no-wait init
  ip netns exec "${LAB_O}" ovs-vswitchd "unix:${LAB_OVS_DIR}/db.sock" \
    --unixctl="${LAB_OVS_DIR}/vswitchd.ctl" --pidfile="${LAB_OVS_DIR}/vswitchd.pid" \
    --log-file="${LAB_OVS_DIR}/vswitchd.log" --no-chdir --detach
  lab_vsctl add-br br-phy -- set bridge br-phy datapath_type=netdev \
    -- add-port br-phy c1
  lab_vsctl add-br br-int -- set bridge br-int datapath_type=netdev \
    -- add-port br-int o0 \
    -- add-port br-int er0 -- set interface er0 type=erspan \
    options:remote_ip="${LAB_DIP}" options:local_ip="${LAB_SIP}" \
    options:key="${LAB_OB}" options:erspan_ver=1 options:erspan_idx="${idx}" \
    options:ttl="${LAB_TTL}" options:tos="$((LAB_DSCP << 2))"
  # Only the mirror sends anything: no flooding of the source's frames.
  ovs-ofctl del-flows "unix:${LAB_OVS_DIR}/br-int.mgmt"
  ovs-ofctl add-flow "unix:${LAB_OVS_DIR}/br-int.mgmt" "priority=0,actions=drop"
  lab_vsctl -- --id=@p get port o0 -- --id=@o get port er0 \
    -- --id=@m create mirror name=m0 select-src-port=@p output-port=@o \
    -- set bridge br-int mirrors=@m >/dev/null
  ip -n "${LAB_O}" addr add 10.3.0.2/24 dev br-phy
  ip -n "${LAB_O}" addr add "${LAB_SIP}/32" dev br-phy
  ip -n "${LAB_O}" link set br-phy up
  # OVS reads the kernel's addresses asynchronously: wait for the source.
  local i
  for ((i = 0; i < 50; i++)); do
    lab_appctl ovs/route/show | grep -q "${LAB_SIP}/32 dev br-phy" && break
    sleep 0.1
  done
  lab_appctl ovs/route/add "${LAB_DIP}/32" br-phy 10.3.0.1 >/dev/null
  lab_appctl tnl/arp/set br-phy 10.3.0.1 "$(lab_mac "${LAB_R}" d1)" >/dev/null
}

lab_ovs_stop() {
  [[ -n "${LAB_OVS_STARTED}" ]] || return 0
  local name pid i
  for name in vswitchd ovsdb; do
    pid=$(cat "${LAB_OVS_DIR}/${name}.pid" 2>/dev/null) || continue
    [[ -n "${pid}" ]] || continue
    kill -TERM "${pid}" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      kill -0 "${pid}" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "${pid}" 2>/dev/null || true
  done
  LAB_OVS_STARTED=""
  return 0
}
