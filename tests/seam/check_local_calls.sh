#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The library's calls to its own entry points are bound inside it: no dynamic
# relocation (a PLT slot or a GOT entry) names a symbol the library defines.
# Every call between entry points is then a direct call, and a mirror core
# that defines a name of its own cannot redirect the library's calls to it;
# only the imported services go through the dynamic linker.
#
#   check_local_calls.sh LIB
set -euo pipefail
lib=$1

defined=$(nm -D --defined-only "$lib" | awk 'NF == 3 {print $3}' | sed 's/@.*//' | sort -u)
relocated=$(objdump -R "$lib" | awk '$1 ~ /^[0-9a-f]+$/ && NF == 3 && $3 !~ /^\*ABS\*/ {print $3}' |
  sed 's/@.*//' | sort -u)

through=$(comm -12 <(echo "$defined") <(echo "$relocated"))
if [[ -n $through ]]; then
  sed 's/^/reached through a dynamic relocation, not bound inside the library: /' <<<"$through"
  exit 1
fi
echo "$(grep -c . <<<"$defined") names defined, none reached through a dynamic relocation" \
  "($(grep -c . <<<"$relocated") relocated names, all imported)"
