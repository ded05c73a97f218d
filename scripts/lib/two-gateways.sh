# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# The network the Linux benches and soaks run the agent in (source it; root
# only): a switch namespace with two gateways in a router namespace,
#
#   SW  a1 10.1.0.2/24 ---- b1 10.1.0.1/24  RT
#       a2 10.2.0.2/24 ---- b2 10.2.0.1/24
#
# and no route yet: each caller routes as it measures.

# two_gateways SW RT: both namespaces and their links.
two_gateways() {
  local sw=$1 rt=$2 ns i
  for ns in "${sw}" "${rt}"; do
    ip netns add "${ns}"
    ip netns exec "${ns}" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
    ip -n "${ns}" link set lo up
  done
  for i in 1 2; do
    ip -n "${sw}" link add "a${i}" type veth peer name "b${i}" netns "${rt}"
    ip -n "${sw}" link set "a${i}" up
    ip -n "${rt}" link set "b${i}" up
    ip -n "${sw}" addr add "10.${i}.0.2/24" dev "a${i}"
    ip -n "${rt}" addr add "10.${i}.0.1/24" dev "b${i}"
  done
}

# stop_pid PID: SIGTERM, SIGKILL after 5 s, and reaped; nothing for "".
stop_pid() {
  local pid=$1
  [[ -n "${pid}" ]] || return 0
  kill "${pid}" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "${pid}" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "${pid}" 2>/dev/null || true
  wait "${pid}" 2>/dev/null || true
}
