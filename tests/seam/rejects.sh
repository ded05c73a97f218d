#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a seam check that must fail, and passes only when it fails naming what
# is wrong: a check that stops finding the fault, or fails for another
# reason, fails this test.
#
#   rejects.sh PATTERN CHECK [ARGS...]
set -uo pipefail
pattern=$1
shift
output=$("$@" 2>&1)
status=$?
echo "$output"
if [[ $status -eq 0 ]]; then
  echo "rejects.sh: the check passed; it should have failed on: $pattern"
  exit 1
fi
if ! grep -qE -- "$pattern" <<<"$output"; then
  echo "rejects.sh: the check failed without naming: $pattern"
  exit 1
fi
echo "rejects.sh: rejected as it should be: $pattern"
