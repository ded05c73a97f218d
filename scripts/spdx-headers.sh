#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Puts the licence's SPDX line into the opening comment of every source file
# git tracks (C, C++, headers, the X-macro list, CMake, shell, Python, the CI
# entry point and debian/rules), touching only a file's first lines, so that
# it merges with any other change of the same files. A file that has the line
# among its first five is left alone: run it again after adding files.
#
#   scripts/spdx-headers.sh            add the line where it is missing
#   scripts/spdx-headers.sh --check    list the files without it; exit 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."
line="SPDX-License-Identifier: Apache-2.0"
check=0
[[ ${1:-} == --check ]] && check=1

mapfile -t files < <(git ls-files | grep -E \
  '\.(c|h|cpp|def|cmake|sh|py)$|(^|/)CMakeLists\.txt$|\.(cpp|cmake)\.in$|^\.ci/run$|^debian/rules$')

missing=0
for f in "${files[@]}"; do
  [[ -f ${f} ]] || continue
  head -n 5 "${f}" | grep -q "${line}" && continue
  missing=$((missing + 1))
  if ((check)); then
    echo "no SPDX line: ${f}"
    continue
  fi
  first=$(head -n 1 "${f}")
  case "${f}" in
    *.c|*.h|*.cpp|*.def|*.cpp.in)
      case "${first}" in
        '//'*)  sed -i "1i // ${line}" "${f}" ;;               # first line of the // block
        '/*')   sed -i "1a \\ * ${line}" "${f}" ;;             # first line inside /*
        '/* '*) sed -i "1s|^/\* |/* ${line}\n * |" "${f}" ;;   # /* text: the line, then the text
        *)      sed -i "1i /* ${line} */" "${f}" ;;            # no opening comment
      esac
      ;;
    *)
      case "${first}" in
        '#!'*)  sed -i "1a # ${line}" "${f}" ;;                # after the interpreter line
        *)      sed -i "1i # ${line}" "${f}" ;;                # first line of the # block
      esac
      ;;
  esac
done
if ((check)); then
  ((missing == 0)) && echo "every source file carries: ${line}"
  ((missing == 0))
else
  echo "added to ${missing} files"
fi
