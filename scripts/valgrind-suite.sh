#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every GoogleTest executable of the suite under valgrind's memcheck, on
# the host build (x86_64, no sanitizers, RelWithDebInfo). Fails on any memory
# error and on any definite or indirect leak; prints one summary line per
# executable. scripts/test-all.sh runs it after the two builds' suites.
#
#   scripts/valgrind-suite.sh                      the host preset's build/host
#   scripts/valgrind-suite.sh --build-dir DIR      the host preset built in DIR
#   scripts/valgrind-suite.sh --only sweep_test    one executable (repeatable)
#
# Each executable's valgrind log and test output go to <build>/valgrind/.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=""
only=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --only) only+=("$2"); shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--only EXECUTABLE]..." >&2; exit 2 ;;
  esac
done

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
command -v jq >/dev/null || { echo "jq is not installed" >&2; exit 2; }

jobs=$(scripts/build-jobs.sh)
if [[ -n "${build_dir}" ]]; then
  cmake --preset host -B "${build_dir}" >/dev/null
  cmake --build "${build_dir}" -j "${jobs}"
else
  cmake --preset host >/dev/null
  cmake --build --preset host -j "${jobs}"
  build_dir=build/host
fi

# The GoogleTest executables: every command CTest runs with a test filter.
mapfile -t executables < <(
  ctest --test-dir "${build_dir}" --show-only=json-v1 |
    jq -r '.tests[] | select(.command != null)
           | select(any(.command[]; startswith("--gtest_filter"))) | .command[0]' |
    sort -u)
if [[ ${#only[@]} -gt 0 ]]; then
  selected=()
  for exe in "${executables[@]}"; do
    for name in "${only[@]}"; do
      [[ "$(basename "${exe}")" == "${name}" ]] && selected+=("${exe}")
    done
  done
  executables=("${selected[@]}")
fi
if [[ ${#executables[@]} -eq 0 ]]; then
  echo "no GoogleTest executable found in ${build_dir}" >&2
  exit 2
fi

logs="${build_dir}/valgrind"
mkdir -p "${logs}"
failed=0
suite_start=$(date +%s)
printf '%-22s %-6s %8s %10s %10s %8s\n' executable result errors definite indirect seconds
for exe in "${executables[@]}"; do
  name=$(basename "${exe}")
  log="${logs}/${name}.memcheck.log"
  start=$(date +%s)
  status=0
  valgrind --tool=memcheck --leak-check=full --error-exitcode=1 \
    --suppressions=scripts/valgrind-libbpf.supp \
    --errors-for-leak-kinds=definite,indirect --log-file="${log}" \
    "${exe}" >"${logs}/${name}.out" 2>&1 || status=$?
  seconds=$(( $(date +%s) - start ))
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9,]*\) errors.*/\1/p' "${log}" | tail -1)
  definite=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "${log}" | tail -1)
  indirect=$(sed -n 's/.*indirectly lost: \([0-9,]*\) bytes.*/\1/p' "${log}" | tail -1)
  result=pass
  if [[ ${status} -ne 0 ]]; then
    result=FAIL
    failed=1
  fi
  printf '%-22s %-6s %8s %10s %10s %8s\n' "${name}" "${result}" "${errors:-?}" \
    "${definite:-0}" "${indirect:-0}" "${seconds}"
  if [[ ${status} -ne 0 ]]; then
    echo "  exit ${status}; see ${log} and ${logs}/${name}.out" >&2
  fi
done
echo "valgrind suite: ${#executables[@]} executables, $(( $(date +%s) - suite_start )) s," \
  "$([[ ${failed} -eq 0 ]] && echo "no error, no leak" || echo "FAILED")"
exit "${failed}"
