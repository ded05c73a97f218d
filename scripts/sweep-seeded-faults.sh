#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Shows that the fault sweep catches faults of the kinds it is there for: each
# fault below is seeded by hand into a scratch copy of the tree (never into
# the tree itself), the copy's fault sweep is built and run, and the script
# tells whether the sweep failed. Not part of scripts/test-all.sh: it builds a
# tree of its own (about a minute, then seconds a fault).
#
#   scripts/sweep-seeded-faults.sh            # every seeded fault
#   scripts/sweep-seeded-faults.sh --keep     # leave the scratch copy for a look
set -euo pipefail
cd "$(dirname "$0")/.."

keep=0
[[ "${1:-}" == "--keep" ]] && keep=1

scratch=$(mktemp -d /tmp/erspan-seeded.XXXXXX)
cleanup() { [[ ${keep} == 1 ]] && echo "scratch copy kept: ${scratch}" || rm -rf "${scratch}"; }
trap cleanup EXIT

# The tree as it is in the worktree, without builds.
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "${scratch}"
lib="${scratch}/orch/src/erspan_cc/src"

cmake -S "${scratch}" -B "${scratch}/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DERSPAN_BUILD_TOOLS=OFF >/dev/null
build() { cmake --build "${scratch}/build" --target sweep_test -j "$(scripts/build-jobs.sh)" >/dev/null; }
sweep() { "${scratch}/build/tests/sweep_test" --gtest_brief=1 2>&1; }

echo "==== the sweep on the library as it is"
build
if ! sweep >/dev/null; then
  echo "the sweep fails on the library as it is: nothing to show" >&2
  exit 1
fi

# name | file | perl substitution (applied once, must match)
faults=(
  "the record list not given back after a failed read|refresh_timer.cpp|s/    if \(list != nullptr\) \{\n        ERSPAN_MEM_FREE\(list\);\n    \}\n\}/    if (list != nullptr && read == ERSPAN_OK) {\n        ERSPAN_MEM_FREE(list);\n    }\n}/"
  "the dynamic-resource list not given back after a failed write|observe_reprogram.cpp|s/        if \(list != nullptr\) \{\n            ERSPAN_MEM_FREE\(list\);\n        \}\n        return written;/        return written;/"
  "a failed AIB hold answered as success|aib_hold.cpp|s/return held; \/\* the hold step has reported it \*\//return ERSPAN_OK;/"
  "a failed AIB read of the route-info query answered as success|route_info.cpp|s/ERSPAN_REPORT_CHECK_FAILURE\(aib, \"\[port observe\] get aib2 failed\"\);\n        return aib;/ERSPAN_REPORT_CHECK_FAILURE(aib, \"[port observe] get aib2 failed\");\n        return ERSPAN_OK;/"
  "the record written after a failed configuration read|observe_reprogram.cpp|s/rec->obIndex\);\n        return ERSPAN_FAIL;\n/rec->obIndex);\n/"
  "the pair bound after a failed hold|aib_hold.cpp|s/        if \(held != ERSPAN_OK\) \{\n            return held;[^\n]*\n        \}\n/        (void)held;\n/"
  "the caller's configuration written before the delete|mirror_arp_store.cpp|s/    const uint32_t deleted = MIRR_DB_DelMirrMirrorArp\(&key\);/    cfg->outIfIndex = rec.outIfIndex;\n    const uint32_t deleted = MIRR_DB_DelMirrMirrorArp(&key);/"
  "the caller's record marked resolved before the search|resolve_common.h|s/    const uint32_t result = Family::Search\(/    rec.isResolved = 1u;\n    const uint32_t result = Family::Search(/"
  "the refresh cycle stopped at the first record that fails|refresh_timer.cpp|s/(Refresh mirr erspan arp failed, ret = %u.\(%s,%d\)\", res\);)/\$1\n                break;/"
  "the aib2 kept after a failed aib1 allocation|aib_alloc.cpp|s/        \(void\)MIRR_L3_FreeAib\(ERSPAN_AIB_APP_ID, &aib2Request, &aib2Handle\);\n//"
  "a failed free ending the deletion of a stored pair|aib_alloc.cpp|s/    FreeStoredAib\(\*cfg, ERSPAN_AIB_KIND_AIB2, res.aib2Id, res.aib2Ver\);/    const AibRequest request = erspan::MakeAibRequest(ERSPAN_AIB_KIND_AIB2);\n    const AibHandle handle = erspan::MakeAibHandle(res.aib2Id, res.aib2Ver);\n    const uint32_t freed = MIRR_L3_FreeAib(ERSPAN_AIB_APP_ID, &request, &handle);\n    if (freed != ERSPAN_OK) {\n        return freed;\n    }/"
)

caught=0
missed=0
for entry in "${faults[@]}"; do
  IFS='|' read -r name file expr <<<"${entry}"
  cp "${lib}/${file}" "${lib}/${file}.orig"
  perl -0pi -e "${expr} or die \"the seeded fault does not apply\n\"" "${lib}/${file}"
  if cmp -s "${lib}/${file}" "${lib}/${file}.orig"; then
    echo "seeding failed: ${name}" >&2
    exit 1
  fi
  if ! build; then
    echo "the seeded fault does not build: ${name}" >&2
    exit 1
  fi
  if output=$(sweep); then
    echo "MISSED  ${name}"
    missed=$((missed + 1))
  else
    rows=$(grep -o 'FaultSweep.EveryServiceCallFailsInTurn/[A-Za-z0-9]*' <<<"${output}" | sed 's/.*\///' | sort -u | paste -sd, - || true)
    echo "caught  ${name}  (rows: ${rows:-the sweep stopped: $(tail -n 1 <<<"${output}")})"
    caught=$((caught + 1))
  fi
  mv "${lib}/${file}.orig" "${lib}/${file}"
  touch "${lib}/${file}"
done
build
echo "==== ${caught} caught, ${missed} missed"
[[ ${missed} == 0 ]]
