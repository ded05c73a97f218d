#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The built library's ABI against the stored baseline of its architecture,
# with abidiff (abigail-tools), through every type the entry points reach: an
# exported function removed or re-typed, or a record of erspan_records.h
# changed in size, field or offset, fails. Entry points added in a minor
# version are compatible and pass. When a change is meant (a new major
# version, see NEWS), write a new baseline with scripts/abi-baseline.sh.
#
#   check_abi.sh BASELINE LIBRARY
set -uo pipefail
baseline=$1 lib=$2

diff=$(abidiff --no-added-syms "${baseline}" "${lib}" 2>&1)
status=$?
if [[ ${status} -eq 0 ]]; then
  echo "ABI of $(basename "${lib}") matches $(basename "${baseline}")"
  exit 0
fi
echo "${diff}"
# abidiff's status bits: 1 error, 2 usage, 4 an ABI change, 8 an incompatible one.
if (( status & 3 )); then
  echo "abidiff could not compare (status ${status})"
elif (( status & 8 )); then
  echo "incompatible ABI change against $(basename "${baseline}")"
else
  echo "ABI change against $(basename "${baseline}")"
fi
exit 1
