#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages of the library for amd64 and i386 from debian/
# with dpkg-buildpackage: liberspan-cc0, liberspan-cc-dev and the debug
# symbols of each architecture. The i386 ones are built on this amd64 machine
# with the multilib compiler (g++-multilib; binutils-i686-linux-gnu gives the
# strip and objcopy that debhelper asks for by the i386 name).
#
#   scripts/build-debs.sh [OUT_DIR] [ARCH...]    OUT_DIR defaults to build/debian,
#                                                 ARCH to amd64 i386
#
# The source tree is copied (what git tracks, and new files it does not
# ignore) into OUT_DIR/src first: dpkg-buildpackage writes beside the tree
# it builds, and the working tree stays as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-${root}/build/debian}" && cd "${1:-${root}/build/debian}" && pwd)
shift || true
archs=("$@")
((${#archs[@]})) || archs=(amd64 i386)
version=$(dpkg-parsechangelog -l "${root}/debian/changelog" -S Version)
src=${out}/src/erspan-cc-${version}

rm -rf "${out}/src"
mkdir -p "${src}"
if git -C "${root}" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "${root}" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -xf - -C "${src}"
else
  (cd "${root}" && tar --exclude=./build -cf - .) | tar -xf - -C "${src}"
fi

rm -f "${out}"/*.deb "${out}"/*.buildinfo "${out}"/*.changes
for arch in "${archs[@]}"; do
  echo "== dpkg-buildpackage ${arch}"
  log=${out}/build-${arch}.log
  if ! (cd "${src}" && DEB_BUILD_OPTIONS="nocheck parallel=6" \
          dpkg-buildpackage -b -uc -us --host-arch "${arch}") >"${log}" 2>&1; then
    tail -n 60 "${log}"
    echo "dpkg-buildpackage ${arch} failed: ${log}"
    exit 1
  fi
  if grep -E '^dpkg-gensymbols: (warning|error)' "${log}"; then
    echo "the symbols file and the ${arch} library disagree: ${log}"
    exit 1
  fi
  mv "${out}"/src/*.deb "${out}/"
  mv "${out}"/src/*.buildinfo "${out}"/src/*.changes "${out}/" 2>/dev/null || true
done
ls "${out}"/*.deb
