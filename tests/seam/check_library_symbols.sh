#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The seam of a built library, checked both ways from its dynamic symbol
# table: it defines exactly the entry points, leaves every imported service
# undefined, and imports nothing but those services and the C library names
# of c_library.txt. A sanitized build also imports the sanitizer runtimes'
# hooks (__asan_*, __ubsan_*).
#
#   check_library_symbols.sh LIB ENTRY_POINTS SERVICES_DEF C_LIBRARY SANITIZED(0|1)
set -euo pipefail
lib=$1
entry_points=$2
services_def=$3
c_library=$4
sanitized=$5
source "$(dirname "$0")/imported_services.sh"

# "kind name" per dynamic symbol, version suffixes dropped: T/D/B/R/V/W/i for
# definitions, U for undefined references, w/v for weak undefined ones.
symbols=$(nm -D "$lib" | awk 'NF == 3 {print $2, $3} NF == 2 {print $1, $2}' | sed 's/@.*//' | sort -u)
defined=$(awk '$1 ~ /^[TDBRVWi]$/ {print $2}' <<<"$symbols" | sort -u)
imports=$(awk '$1 ~ /^[Uwv]$/ {print $1, $2}' <<<"$symbols")

wanted=$(grep -v -e '^#' -e '^$' "$entry_points" | sort -u)
services=$(imported_services "$services_def" | awk '{print $2}' | sort -u)

status=0
report() {  # what is wrong, the names it is wrong for
  if [[ -n $2 ]]; then
    sed "s/^/$1: /" <<<"$2"
    status=1
  fi
}

report "defined but not an entry point" "$(comm -23 <(echo "$defined") <(echo "$wanted"))"
report "entry point not defined" "$(comm -13 <(echo "$defined") <(echo "$wanted"))"
report "imported service defined inside the library" "$(comm -12 <(echo "$defined") <(echo "$services"))"
report "imported service not left undefined" \
  "$(comm -13 <(awk '$1 == "U" {print $2}' <<<"$imports" | sort -u) <(echo "$services"))"

unexpected=""
while read -r kind name; do
  [[ -z $name ]] && continue
  if grep -qx "$name" <<<"$services"; then continue; fi
  allowed=$(awk -v n="$name" '$1 == n {print $2}' "$c_library")
  if [[ -n $allowed ]]; then
    [[ $allowed == "$kind" ]] && continue
    unexpected+="$name (referenced as $kind, allowed only as $allowed)"$'\n'
    continue
  fi
  if [[ $sanitized == 1 && $kind == U && $name =~ ^__(asan|ubsan)_ ]]; then continue; fi
  unexpected+="$name"$'\n'
done <<<"$imports"
report "imports a name that is neither a listed service nor a named C library function" \
  "${unexpected%$'\n'}"

echo "$(grep -c . <<<"$defined" || true) names defined, $(grep -c . <<<"$imports" || true) imported," \
  "$(grep -c . <<<"$services") services listed"
exit $status
