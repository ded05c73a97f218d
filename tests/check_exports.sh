#!/usr/bin/env bash
# Reads the dynamic symbol table of the built shared library and fails on an
# exported name that is not an entry point, a missing entry point, or an
# imported service defined inside the library.
set -euo pipefail
lib=$1
expected=$2   # file: one entry point a line
imported=$3   # file: one imported name a line

defined=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | sort -u)
undefined=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' | sort -u)
want=$(grep -v '^#' "$expected" | sort -u)

status=0
extra=$(comm -23 <(echo "$defined") <(echo "$want"))
missing=$(comm -13 <(echo "$defined") <(echo "$want"))
if [[ -n $extra ]]; then echo "exported but not an entry point:"; echo "$extra"; status=1; fi
if [[ -n $missing ]]; then echo "entry point not exported:"; echo "$missing"; status=1; fi
while read -r name; do
  [[ -z $name || $name == \#* ]] && continue
  if echo "$defined" | grep -qx "$name"; then echo "imported service defined inside: $name"; status=1; fi
  if ! echo "$undefined" | grep -qx "$name"; then echo "imported service not referenced as undefined: $name"; status=1; fi
done < "$imported"
count=$(echo "$defined" | grep -c . || true)
echo "exported: $count names"
exit $status
