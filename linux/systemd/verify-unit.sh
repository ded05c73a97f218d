#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# systemd's own reading of the unit, with ExecStart pointed at the agent of
# this build (the installed path need not exist here).
#
#   verify-unit.sh UNIT AGENT
set -eu
unit=$1 agent=$2
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is not installed (Debian's systemd): the unit is not checked"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sed "s#^ExecStart=/usr/sbin/erspan-agent #ExecStart=$agent #" "$unit" >"$dir/erspan-agent.service"
grep -q "^ExecStart=$agent " "$dir/erspan-agent.service" || {
  echo "$unit: no ExecStart=/usr/sbin/erspan-agent line"; exit 1; }
# The manual pages are checked apart (manpage_renders_*); this one only reads.
out=$(systemd-analyze verify --man=no "$dir/erspan-agent.service" 2>&1) || {
  echo "$out"; exit 1; }
if [ -n "$out" ]; then
  echo "$out"; exit 1
fi
