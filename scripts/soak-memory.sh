#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Measures that erspan-sim runs in constant memory: link flaps (each followed
# by `tick 1`) in growing numbers, and one long `tick`, plain, with -v and
# with --trace; the peak resident size of each run is printed, and the run
# fails when a large soak needs clearly more than a small one.
#
# The whole file is parsed before anything runs, so a file of N statements
# holds N parsed statements (about 250 bytes each) whatever they do. Each
# soak is therefore also measured against a file of as many statements that
# change nothing (`port 4 up`), and what is judged is the difference: the
# memory of the run itself.
#
#   scripts/soak-memory.sh [ERSPAN_SIM] [FLAPS...]
#
# ERSPAN_SIM defaults to build/host/tools/erspan-sim (built first when
# missing). A measurement, not a test: it takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
sim=${1:-build/host/tools/erspan-sim}
shift || true
flaps=("$@")
(( ${#flaps[@]} )) || flaps=(500 2000 8000)
if [[ ! -x "$sim" ]]; then
  echo "building erspan-sim (host preset)..." >&2
  cmake --preset host >/dev/null
  cmake --build --preset host --target erspan-sim -j "$(scripts/build-jobs.sh)" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

setup() {
  cat <<'EOF'
board smb1 role smb
board lpu1 role lpu
interface 10 vsi 500
interface 11 vsi 501
port 3 up
port 4 up
route add 10.9.0.0/16 via 10.1.0.1 dev 10 via 10.2.0.1 dev 11
neigh add 10.1.0.1 dev 10 lladdr 00:11:22:33:44:01 port 3
neigh add 10.2.0.1 dev 11 lladdr 00:11:22:33:44:02 port 4
observe add 7 dip 10.9.0.9 sip 192.0.2.1
observe add 8 dip 10.9.0.8 sip 192.0.2.1
EOF
}

flap_scenario() {  # $1 flaps
  setup
  for ((i = 0; i < $1; ++i)); do
    printf 'link 3 down\ntick 1\nlink 3 up\ntick 1\n'
  done
}

idle_scenario() {  # $1 flaps' worth of statements that change nothing
  setup
  for ((i = 0; i < $1; ++i)); do
    printf 'port 4 up\nport 4 up\nport 4 up\nport 4 up\n'
  done
}

long_tick_scenario() {  # $1 ticks, with the link down so that every tick re-programs
  setup
  printf 'tick %d\n' "$1"
}

idle_tick() {  # a long tick's twin: the same file without the tick
  setup
}

peak_kb() {  # the peak resident size in KB of erspan-sim on the file, with options
  local file=$1
  shift
  /usr/bin/time -f %M -o "$work/rss" "$sim" "$@" "$file" >/dev/null || true
  cat "$work/rss"
}

status=0
measure() {  # $1 label, $2 generator, $3 its idle twin, then the sizes, -- and the options
  local label=$1 gen=$2 idle=$3
  shift 3
  local sizes=()
  while [[ $1 != -- ]]; do sizes+=("$1"); shift; done
  shift
  local first="" last=""
  printf '%-22s' "$label"
  for n in "${sizes[@]}"; do
    "$gen" "$n" >"$work/soak.scn"
    "$idle" "$n" >"$work/idle.scn"
    local kb base
    kb=$(peak_kb "$work/soak.scn" "$@")
    base=$(peak_kb "$work/idle.scn" "$@")
    printf ' %6s:%5.1f MB (run %+5.1f)' "$n" "$(echo "$kb / 1024" | bc -l)" \
      "$(echo "($kb - $base) / 1024" | bc -l)"
    kb=$((kb - base))
    [[ -n $first ]] || first=$kb
    last=$kb
  done
  # Constant: the largest run needs at most 1 MB more than the smallest.
  if (( last - first > 1024 )); then
    printf '  GROWS by %d KB\n' $((last - first))
    status=1
  else
    printf '  constant (%+d KB)\n' $((last - first))
  fi
}

echo "peak resident size of erspan-sim ($sim), and of the run beyond its parsed file"
measure "flaps, plain" flap_scenario idle_scenario "${flaps[@]}" -- --quiet
measure "flaps, -v" flap_scenario idle_scenario "${flaps[@]}" -- -v
measure "flaps, --trace" flap_scenario idle_scenario "${flaps[@]}" -- --trace
measure "flaps, --json --trace" flap_scenario idle_scenario "${flaps[@]}" -- --json --trace
measure "one long tick, plain" long_tick_scenario idle_tick 1000 10000 100000 -- --quiet
measure "one long tick, -v" long_tick_scenario idle_tick 1000 10000 100000 -- -v
measure "one long tick, --trace" long_tick_scenario idle_tick 1000 10000 100000 -- --trace
exit $status
