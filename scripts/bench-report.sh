#!/usr/bin/env bash
# Builds the bench preset, checks that the floor makes the library's service
# calls, runs the benchmarks and prints the README tables: the refresh cycle
# per record (library, floor, ratio) and the scale figures.
#
#   scripts/bench-report.sh              # about two minutes on two cores
#   REPS=9 MIN_TIME=0.1 scripts/bench-report.sh
#
# Each case runs REPS times and the tables show medians. The library and its
# floor run in pairs inside one benchmark, so that load from other work on
# the machine hits both alike. Raw results: build/bench/bench-report.json.
set -euo pipefail
cd "$(dirname "$0")/.."

REPS="${REPS:-5}"
MIN_TIME="${MIN_TIME:-0.05}"
OUT=build/bench/bench-report.json

cmake --preset bench >/dev/null
# Only the benchmark targets: the rest of the tree is not needed here.
cmake --build --preset bench -j2 --target erspan_bench erspan_bench_floor_check erspan_heap_report >/dev/null

echo "== floor check"
build/bench/bench/erspan_bench_floor_check

echo "== benchmarks (${REPS} repetitions, min time ${MIN_TIME} s)"
build/bench/bench/erspan_bench \
  --benchmark_min_time="${MIN_TIME}" \
  --benchmark_repetitions="${REPS}" \
  --benchmark_out="${OUT}" --benchmark_out_format=json >/dev/null

python3 - "${OUT}" <<'PY'
import json, re, statistics, sys
from collections import defaultdict

data = json.load(open(sys.argv[1]))
runs = defaultdict(list)
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration" or b.get("error_occurred"):
        continue
    name = re.sub(r"/(iterations:\d+|manual_time)", "", b["name"])
    runs[name].append(b)

def median(name, key):
    return statistics.median(r[key] for r in runs[name])

ctx = data["context"]
print(f"\n{ctx.get('date', '')}, {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, "
      f"load {ctx.get('load_avg', [])}; medians of {len(runs['Refresh/v4/1nh/unchanged/32'])} repetitions\n")

print("Refresh cycle, ns per record (library and floor measured in pairs); "
      "FIB of 1 000 000 IPv4 / 200 000 IPv6 routes\n")
print("| family | next hops | records | unchanged: library | floor | ratio "
      "| changed: library | floor | ratio |")
print("|---|---|---|---|---|---|---|---|---|")
ratios = []
for family in ("v4", "v6"):
    for hops in ("1nh", "8nh"):
        for n in ("32", "256", "4096"):
            cells = []
            for what in ("unchanged", "changed"):
                name = f"Refresh/{family}/{hops}/{what}/{n}"
                ratio = median(name, "ratio")
                ratios.append(ratio)
                cells += [f"{median(name, 'lib_ns'):.0f}", f"{median(name, 'floor_ns'):.0f}",
                          f"{ratio:.2f}"]
            print(f"| IPv{family[1]} | {hops[0]} | {n} | " + " | ".join(cells) + " |")
print(f"\nRatio library/floor: worst {max(ratios):.2f}, median {statistics.median(ratios):.2f} "
      "(target at most 1.15)\n")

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
    unit = runs[name][0]["time_unit"]
    print(f"| {label} | {median(name, 'real_time'):.1f} {unit} | "
          f"{median(name, counter):.0f} ns/{item} |")
PY

echo
echo "== heap of one refresh cycle"
build/bench/bench/erspan_heap_report
