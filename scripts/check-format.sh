#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that every C and C++ file the tree tracks is laid out as
# .clang-format says (clang-format --dry-run); names the files that are not.
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    reformat them in place
set -euo pipefail
cd "$(dirname "$0")/.."
# The tree is laid out by Debian 12's clang-format 14; another major version
# may lay a few lines out otherwise.
format=clang-format-14
command -v "${format}" >/dev/null || format=clang-format
command -v "${format}" >/dev/null || { echo "clang-format is not installed" >&2; exit 2; }
fix=0
[[ ${1:-} == --fix ]] && fix=1
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp')
off=0
for f in "${files[@]}"; do
  if ((fix)); then
    "${format}" -i "${f}"
  elif ! "${format}" --dry-run --Werror "${f}" >/dev/null 2>&1; then
    echo "not as .clang-format lays it out: ${f}"
    off=$((off + 1))
  fi
done
if ((off > 0)); then
  echo "${off} of ${#files[@]} files off the layout of $("${format}" --version)" \
       "(scripts/check-format.sh --fix)" >&2
  exit 1
fi
echo "${#files[@]} files as .clang-format lays them out"
