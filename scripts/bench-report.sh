#!/usr/bin/env bash
# Builds the bench preset, checks that the floor makes the library's service
# calls, runs the benchmarks and prints the README tables: the refresh cycle
# per record (library, floor, ratio) and the scale figures.
#
#   scripts/bench-report.sh              # about two minutes on two cores
#   REPS=9 MIN_TIME=0.1 scripts/bench-report.sh
#
# Each case runs REPS times; the tables take the fastest repetition of each
# (the least disturbed by other work on the machine). Raw results:
# build/bench/bench-report.json.
set -euo pipefail
cd "$(dirname "$0")/.."

REPS="${REPS:-5}"
MIN_TIME="${MIN_TIME:-0.05}"
OUT=build/bench/bench-report.json

cmake --preset bench >/dev/null
cmake --build --preset bench -j2 >/dev/null

echo "== floor check"
build/bench/bench/erspan_bench_floor_check

echo "== benchmarks (${REPS} repetitions, min time ${MIN_TIME} s)"
build/bench/bench/erspan_bench \
  --benchmark_min_time="${MIN_TIME}" \
  --benchmark_repetitions="${REPS}" \
  --benchmark_out="${OUT}" --benchmark_out_format=json >/dev/null

python3 - "${OUT}" <<'PY'
import json, sys
from collections import defaultdict

data = json.load(open(sys.argv[1]))
best = defaultdict(lambda: float("inf"))
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration" or b.get("error_occurred"):
        continue
    name = b["name"].removesuffix("/manual_time")
    for counter in ("ns_per_record", "ns_per_route", "ns_per_port"):
        if counter in b:
            best[(name, counter)] = min(best[(name, counter)], b[counter])
    best[(name, "real_time")] = min(best[(name, "real_time")], b["real_time"])
    best[(name, "unit")] = b["time_unit"]

ctx = data["context"]
print(f"\n{ctx.get('date', '')}, {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, "
      f"fastest of the repetitions\n")

print("Refresh cycle, time per record (ns); FIB of 1 000 000 IPv4 / 200 000 IPv6 routes\n")
print("| family | next hops | records | unchanged: library | floor | ratio "
      "| changed: library | floor | ratio |")
print("|---|---|---|---|---|---|---|---|---|")
worst = 0.0
for family in ("v4", "v6"):
    for hops in ("1nh", "8nh"):
        for n in ("32", "256", "4096"):
            cells = []
            for what in ("unchanged", "changed"):
                base = f"Refresh/{family}/{hops}/{what}/{n}"
                lib = best[(base + "/lib", "ns_per_record")]
                flo = best[(base + "/floor", "ns_per_record")]
                ratio = lib / flo
                worst = max(worst, ratio)
                cells += [f"{lib:.0f}", f"{flo:.0f}", f"{ratio:.2f}"]
            print(f"| IPv{family[1]} | {hops[0]} | {n} | " + " | ".join(cells) + " |")
print(f"\nWorst ratio library/floor: {worst:.2f} (target 1.15)\n")

print("Scale\n")
print("| figure | time | per item |")
print("|---|---|---|")
rows = [
    ("Scale/FibLoad4/1000000", "load a Fib4 of 1 000 000 IPv4 routes", "ns_per_route", "route"),
    ("Scale/FibLoad6/200000", "load a Fib6 of 200 000 IPv6 routes", "ns_per_route", "route"),
    ("Scale/Tick/v4/unchanged/256", "core().tick over 256 observe ports, unchanged", "ns_per_port", "port"),
    ("Scale/Tick/v4/changed/256", "core().tick over 256 observe ports, all changed", "ns_per_port", "port"),
]
for name, label, counter, item in rows:
    t = best[(name, "real_time")]
    unit = best[(name, "unit")]
    print(f"| {label} | {t:.1f} {unit} | {best[(name, counter)]:.0f} ns/{item} |")
PY
