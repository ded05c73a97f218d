#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The benchmark report: the refresh cycle against its floor on the host build
# (bench preset, optimised) and on the 32-bit target as shipped (i686 preset,
# -O2 -g), then the heap report and the scale figures (host).
#
#   scripts/bench-report.sh                  # about six minutes
#   PAIRS=50 REPS=7 scripts/bench-report.sh
#   BUILDS=i686 ONLY=v6/ scripts/bench-report.sh
#
# For each build: the floor check (the floor does the library's calls, fills
# and copies, argument for argument), then erspan_refresh_timing: for every
# case and N, REPS repetitions of PAIRS pairs (a library cycle and a floor
# cycle, alternating which runs first). A repetition's figure is the median
# of its pairs' ratios; a case's figure the median of its repetitions. The
# load average is recorded with every repetition. Then the same cases under
# callgrind at N = 256, four cycles a side (instruction counts: the same on a
# busy machine as on an idle one). Raw results: build/bench-report/.
set -euo pipefail
cd "$(dirname "$0")/.."

PAIRS="${PAIRS:-30}"
REPS="${REPS:-5}"
BUILDS="${BUILDS:-host i686}"
ONLY="${ONLY:-}"
OUT=build/bench-report
mkdir -p "${OUT}"

only=()
[[ -n "${ONLY}" ]] && only=(--only "${ONLY}")

# build name -> preset and build directory
declare -A preset=([host]=bench [i686]=i686)
targets=(erspan_refresh_timing erspan_bench_floor_check erspan_heap_report)

for build in ${BUILDS}; do
  p=${preset[${build}]:?unknown build ${build} (host or i686)}
  dir=build/${p}
  echo "== ${build}: build (${p} preset)"
  cmake --preset "${p}" >/dev/null
  extra=()
  [[ ${build} == host ]] && extra=(erspan_bench)
  cmake --build --preset "${p}" -j "$(scripts/build-jobs.sh)" --target "${targets[@]}" "${extra[@]}" >/dev/null

  echo "== ${build}: floor check"
  "${dir}/bench/erspan_bench_floor_check" >"${OUT}/${build}-floor-check.txt" ||
    { cat "${OUT}/${build}-floor-check.txt"; exit 1; }
  echo "the floor makes the library's calls, fills and copies in all $(wc -l <"${OUT}/${build}-floor-check.txt") cases"

  echo "== ${build}: timing (${REPS} repetitions of ${PAIRS} pairs per case and N)"
  "${dir}/bench/erspan_refresh_timing" --pairs "${PAIRS}" --reps "${REPS}" "${only[@]}" \
    >"${OUT}/${build}-timing.jsonl"

  if command -v valgrind >/dev/null; then
    echo "== ${build}: instruction counts (callgrind)"
    rm -rf "${OUT}/${build}-callgrind"
    mkdir -p "${OUT}/${build}-callgrind"
    valgrind --tool=callgrind --collect-atstart=no \
      --callgrind-out-file="${OUT}/${build}-callgrind/callgrind.out" \
      "${dir}/bench/erspan_refresh_timing" --instructions "${only[@]}" \
      >/dev/null 2>"${OUT}/${build}-callgrind/valgrind.log"
  fi
done

python3 - "${OUT}" ${BUILDS} <<'PY'
import glob, json, os, re, statistics, sys
from collections import defaultdict

out, builds = sys.argv[1], sys.argv[2:]
TITLE = {"host": "host x86_64 (bench preset, -O3)", "i686": "32-bit target as shipped (i686 preset, -O2 -g)"}

def counts(build):
    """Instructions per record of each side, by case, from the callgrind dumps."""
    total, cycles, ir = defaultdict(int), defaultdict(int), {}
    for path in glob.glob(os.path.join(out, f"{build}-callgrind", "callgrind.out.*")):
        desc = summary = None
        for line in open(path):
            prefix = "desc: Trigger: Client Request: "
            if line.startswith(prefix):
                desc = line[len(prefix):].strip()
            elif line.startswith("summary: "):
                summary = int(line.split()[1])
        if desc and summary is not None:
            case, records, side, _ = desc.rsplit("/", 3)
            total[(case, side)] += summary
            cycles[(case, side)] += int(records)
    for key in total:
        ir[key] = total[key] / cycles[key]
    return ir

for build in builds:
    lines = [json.loads(l) for l in open(os.path.join(out, f"{build}-timing.jsonl"))]
    head, reps = lines[0], lines[1:]
    by = defaultdict(list)
    for r in reps:
        by[(r["case"], r["records"])].append(r)
    loads = [float(r["load"].split()[0]) for r in reps]
    ir = counts(build)
    med = lambda rs, k: statistics.median(r[k] for r in rs)
    cases = list(dict.fromkeys(c for c, _ in by))
    sizes = sorted({n for _, n in by})
    print(f"\n### {TITLE.get(build, build)}\n")
    print(f"{head['bits']}-bit, GCC {head['compiler']}, FIB of {head['routes4']:,} IPv4 and "
          f"{head['routes6']:,} IPv6 routes; {len(reps) // max(1, len(by))} repetitions of "
          f"{reps[0]['pairs']} pairs per case and N; load average (1 min) {min(loads):.1f} to "
          f"{max(loads):.1f} during the run (at start: {head['load']})\n")
    print("| case | " + " | ".join(f"ratio N={n}" for n in sizes) +
          " | library ns/record N=256 | beyond floor ns/record N=256 | library instr./record | beyond floor instr./record |")
    print("|---|" + "---:|" * (len(sizes) + 4))
    ratios = []
    for case in cases:
        cells = []
        for n in sizes:
            rs = by.get((case, n))
            if rs:
                ratio = med(rs, "ratio")
                ratios.append((ratio, f"{case} N={n}"))
                cells.append(f"{ratio:.3f}")
            else:
                cells.append("")
        rs = by.get((case, 256)) or by[(case, sizes[0])]
        lib_ir, floor_ir = ir.get((case, "lib")), ir.get((case, "floor"))
        cells += [f"{med(rs, 'lib_ns'):.0f}", f"{med(rs, 'beyond_ns'):+.0f}",
                  f"{lib_ir:.0f}" if lib_ir else "", f"{lib_ir - floor_ir:+.0f}" if lib_ir else ""]
        print(f"| {case} | " + " | ".join(cells) + " |")
    values = [r for r, _ in ratios]
    worst = max(ratios)
    median = statistics.median(values)
    verdict = "met" if median <= 1.05 and worst[0] <= 1.10 else "MISSED"
    print(f"\nRatio library/floor over {len(values)} figures: median {median:.3f}, worst "
          f"{worst[0]:.3f} ({worst[1]}), best {min(values):.3f}. Targets median <= 1.05 and "
          f"worst <= 1.10: {verdict}.")
    if ir:
        beyond = [ir[(c, 'lib')] - ir[(c, 'floor')] for c in cases if (c, 'lib') in ir]
        share = [(ir[(c, 'lib')] - ir[(c, 'floor')]) / ir[(c, 'floor')] for c in cases if (c, 'lib') in ir]
        print(f"Instructions beyond the floor per record: {min(beyond):+.0f} to {max(beyond):+.0f} "
              f"({100 * min(share):+.1f}% to {100 * max(share):+.1f}% of the floor's).")

    print(f"\n<details><summary>every figure, {build}</summary>\n")
    print("| case | N | library ns/record | floor ns/record | ratio | beyond ns/record | repetitions (ratio) |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for case in cases:
        for n in sizes:
            rs = by.get((case, n))
            if rs:
                print(f"| {case} | {n} | {med(rs, 'lib_ns'):.0f} | {med(rs, 'floor_ns'):.0f} | "
                      f"{med(rs, 'ratio'):.3f} | {med(rs, 'beyond_ns'):+.0f} | "
                      + " ".join(f"{r['ratio']:.3f}" for r in rs) + " |")
    print("\n</details>")
PY

if [[ " ${BUILDS} " == *" host "* && -z "${ONLY}" ]]; then
  echo
  echo "== heap of one refresh cycle (host)"
  build/bench/bench/erspan_heap_report
  echo
  echo "== scale (host, Google Benchmark)"
  build/bench/bench/erspan_bench --benchmark_out="${OUT}/scale.json" --benchmark_out_format=json >/dev/null
  python3 - "${OUT}/scale.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
rows = {
    "Scale/FibLoad4/1000000": ("load a FIB of 1,000,000 IPv4 routes", "ns_per_route", "route"),
    "Scale/FibLoad6/200000": ("load a FIB of 200,000 IPv6 routes", "ns_per_route", "route"),
    "Scale/Tick/v4/unchanged/256": ("mirror-core tick over 256 observe ports, unchanged", "ns_per_port", "port"),
    "Scale/Tick/v4/changed/256": ("mirror-core tick over 256 observe ports, all changed", "ns_per_port", "port"),
}
print("| figure | time | per item |\n|---|---|---|")
for b in data["benchmarks"]:
    name = b["name"].replace("/manual_time", "").replace("/iterations:3", "")
    if name in rows:
        label, counter, item = rows[name]
        print(f"| {label} | {b['real_time']:.1f} {b['time_unit']} | {b[counter]:.0f} ns/{item} |")
PY
fi
