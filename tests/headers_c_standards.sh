#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every public header, included alone and all together, compiles as C89, C99
# and C11 with -pedantic-errors and warnings as errors, as an integrator's C
# program includes it; and the layout checks still fire in C89 and C99: a
# wrong size pinned beside the records fails to compile.
#
#   headers_c_standards.sh INCLUDE_DIR CC [CFLAGS...]
set -euo pipefail
include=$1 cc=$2
shift 2
flags=("$@" -Wall -Wextra -Werror -pedantic-errors -I"${include}" -x c -fsyntax-only)

mapfile -t headers < <(cd "${include}" && find -L erspan_cc -name '*.h' | sort)
((${#headers[@]} >= 8)) || { echo "too few headers under ${include}: ${headers[*]:-none}"; exit 1; }
all=$(printf '#include <%s>\n' "${headers[@]}")
status=0
for std in c89 c99 c11; do
  for header in "${headers[@]}"; do
    if ! echo "#include <${header}>" | "${cc}" -std="${std}" "${flags[@]}" -; then
      echo "${std}: does not compile alone: ${header}"
      status=1
    fi
  done
  if ! echo "${all}" | "${cc}" -std="${std}" "${flags[@]}" -; then
    echo "${std}: the headers do not compile together"
    status=1
  fi
  wrong=$(printf '%s\nERSPAN_PIN_SIZE(MirrorKey, 9);\n' "#include <erspan_cc/erspan_records.h>")
  if echo "${wrong}" | "${cc}" -std="${std}" "${flags[@]}" - 2>/dev/null; then
    echo "${std}: a wrong record size is not caught by the layout checks"
    status=1
  fi
done
[[ ${status} -eq 0 ]] && echo "${#headers[@]} headers compile as C89, C99 and C11, alone and together; layout checks fire in each"
exit "${status}"
