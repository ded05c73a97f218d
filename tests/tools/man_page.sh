#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# erspan-sim.1 against erspan-sim --help: the built page is what --man prints
# now, groff and man read it without a warning, and the rendered page holds
# every option --help lists, with its description, and every line of the
# reference (--statements).
#
#   man_page.sh ERSPAN_SIM MAN_PAGE WORK_DIR
set -euo pipefail
sim=$1 page=$2 work=$3
rm -rf "${work}"
mkdir -p "${work}"

"${sim}" --man >"${work}/now.1"
cmp -s "${work}/now.1" "${page}" || { echo "${page} is not what ${sim} --man prints now"; exit 1; }
groff -man -Tutf8 -ww -z "${page}" 2>"${work}/groff.log"
[[ ! -s ${work}/groff.log ]] || { cat "${work}/groff.log"; echo "groff warns about ${page}"; exit 1; }
MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "${page}" >/dev/null 2>"${work}/man.log"
[[ ! -s ${work}/man.log ]] || { cat "${work}/man.log"; echo "man warns about ${page}"; exit 1; }

# The page as read, in plain text with one space between words.
MANWIDTH=200 MAN_KEEP_FORMATTING= man -l "${page}" 2>/dev/null | col -bx | tr -s ' \n' ' ' >"${work}/page.txt"
normal() { tr -s ' \n' ' ' <<<"$1" | sed 's/^ //; s/ $//'; }

status=0
options=0
while read -r names rest; do
  description=$(sed -E 's/^[A-Z]+ +//' <<<"${rest}")
  [[ ${names} == FILE ]] && description=$(sed -E 's/^TEXT \.\.\. +//' <<<"${rest}")
  if ! grep -qF -- "${names}" "${work}/page.txt" ||
     ! grep -qF -- "$(normal "${description}")" "${work}/page.txt"; then
    echo "--help lists what the page lacks: ${names} ${description}"
    status=1
  fi
  options=$((options + 1))
done < <("${sim}" --help | sed -n '/^Positionals:/,/^$/p; /^Options:/,/^$/p' | grep -E '^  [-A-Z]')

lines=0
while IFS= read -r line; do
  [[ -z ${line// /} ]] && continue
  if ! grep -qF -- "$(normal "${line}")" "${work}/page.txt"; then
    echo "the reference has a line the page lacks: ${line}"
    status=1
  fi
  lines=$((lines + 1))
done < <("${sim}" --statements)
((options >= 8 && lines >= 50)) || { echo "too little compared: ${options} options, ${lines} lines"; exit 1; }
[[ ${status} -eq 0 ]] && echo "erspan-sim.1 holds the ${options} options of --help and the ${lines} lines of the reference"
exit "${status}"
