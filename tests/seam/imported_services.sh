# SPDX-License-Identifier: Apache-2.0
# Reads imported_services.def for the seam checks: one "header name form"
# line per service. Fails on a line that looks like an entry but does not
# parse, so that a typo cannot drop a service from the checks silently.
imported_services() {
  local def=$1
  local entries parsed
  entries=$(grep -c '^ERSPAN_IMPORT(' "$def" || true)
  parsed=$(sed -n 's/^ERSPAN_IMPORT(\([a-z0-9_]*\), *\([A-Za-z_][A-Za-z0-9_]*\), *\(FUNCTION\|OBJECT\), *[01])$/\1 \2 \3/p' "$def")
  if [[ $(grep -c . <<<"$parsed") -ne $entries ]]; then
    echo "$def: an ERSPAN_IMPORT line does not parse as (header, name, FUNCTION|OBJECT, 0|1)" >&2
    return 1
  fi
  echo "$parsed"
}
