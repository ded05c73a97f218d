#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Debian packages of both architectures, as an integrator gets them:
# built from debian/ with dpkg-buildpackage (scripts/build-debs.sh), lintian
# clean (no error, warning or info), the amd64 and i386 runtime and -dev
# packages installed side by side with dpkg, the C mirror core example built
# against them through pkg-config and find_package for each architecture and
# run, erspan-tools installed and its command and manual page used, then
# everything removed again.
#
#   debian_packages.sh WORK_DIR
#
# The machine is left as it was found: when any liberspan package is
# installed already the test skips (exit 77) rather than replace it, and what
# it installed is purged on every path out. Needs root for dpkg; exits 77
# (skipped) otherwise. Runs of several trees on one machine take turns
# through a lock.
set -euo pipefail
work=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "${here}/../.." && pwd)
runtime=liberspan-cc0
dev=liberspan-cc-dev
dbgsym=liberspan-cc0-dbgsym
tools=erspan-tools
archs=(amd64 i386)

if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: installing the Debian packages needs root (dpkg -i)"
  exit 77
fi

# What is installed of ours before the test: the test touches none of it.
# Asked before the build and again once the lock is held.
skip_when_installed() {
  local found
  found=$(dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Abbrev}\n' \
            "${runtime}" "${dev}" "${dbgsym}" "${tools}" 2>/dev/null | awk '$2 !~ /^un/ {print $1}' || true)
  if [[ -n ${found} ]]; then
    echo "skipped: installed already, left as they are: ${found//$'\n'/ }"
    exit 77
  fi
}
skip_when_installed

rm -rf "${work}"
mkdir -p "${work}"
"${root}/scripts/build-debs.sh" "${work}" "${archs[@]}"
mapfile -t debs < <(find "${work}" -maxdepth 1 -name '*.deb' | sort)
if [[ ${#debs[@]} -ne 10 ]]; then
  echo "expected runtime, -dev, tools and debug-symbol packages of ${archs[*]}, found: ${debs[*]:-none}"
  exit 1
fi
for deb in "${debs[@]}"; do
  echo "$(basename "${deb}"): $(dpkg-deb -f "${deb}" Architecture)" \
    "Multi-Arch: $(dpkg-deb -f "${deb}" Multi-Arch)  Depends: $(dpkg-deb -f "${deb}" Depends)"
  # The library's packages install side by side; the tools of one
  # architecture serve the other's too.
  case $(basename "${deb}") in
    "${tools}"-dbgsym_*) continue ;;
    "${tools}"_*) want=foreign ;;
    *) want=same ;;
  esac
  if [[ $(dpkg-deb -f "${deb}" Multi-Arch) != "${want}" ]]; then
    echo "not Multi-Arch: ${want}: $(basename "${deb}")"
    exit 1
  fi
done
for arch in "${archs[@]}"; do
  deb=${work}/${runtime}_$(dpkg-deb -f "${debs[0]}" Version)_${arch}.deb
  dpkg-deb -I "${deb}" symbols >/dev/null || { echo "no symbols file in ${deb}"; exit 1; }
  if dpkg-deb -I "${deb}" shlibs | grep '(= ' >/dev/null; then
    echo "dependents pinned to one version: $(dpkg-deb -I "${deb}" shlibs)"
    exit 1
  fi
done

echo "== lintian"
lintian --fail-on error,warning,info --info "${debs[@]}" 2> >(grep -v 'running with root privileges' >&2)

# A lock of the whole machine (its dpkg), not of this tree.
exec 9>/tmp/erspan_cc-debian-packages.lock
flock -w 600 9 || { echo "another tree holds the package lock for too long"; exit 1; }

skip_when_installed

installed=("${tools}:amd64")
for arch in "${archs[@]}"; do
  installed+=("${dev}:${arch}" "${runtime}:${arch}")
done
remove() {
  dpkg -P "${installed[@]}" >"${work}/dpkg-remove.log" 2>&1 || true
}
trap remove EXIT

echo "== dpkg -i, both architectures together"
mapfile -t wanted < <(printf '%s\n' "${debs[@]}" | grep -v -e -dbgsym_ -e "${tools}_.*_i386")
dpkg -i "${wanted[@]}" >"${work}/dpkg-install.log" 2>&1 || { cat "${work}/dpkg-install.log"; exit 1; }
for pkg in "${installed[@]}"; do
  status=$(dpkg-query -W -f='${Package}:${Architecture} ${Version} ${Status}' "${pkg}")
  echo "${status}"
  [[ ${status} == *"install ok installed" ]] || { echo "not installed: ${pkg}"; exit 1; }
done
apt-get check >"${work}/apt-check.log" 2>&1 || { cat "${work}/apt-check.log"; exit 1; }
echo "apt-get check: no broken dependencies"

echo "== the example against the installed packages, each architecture"
for arch in "${archs[@]}"; do
  multiarch=$(dpkg-architecture -a"${arch}" -qDEB_HOST_MULTIARCH 2>/dev/null)
  libdir=lib/${multiarch}
  if [[ ${arch} == i386 ]]; then
    export ERSPAN_CC=gcc ERSPAN_CFLAGS=-m32 ERSPAN_TOOLCHAIN=${root}/cmake/toolchain-i686.cmake
  else
    export ERSPAN_CC=gcc ERSPAN_CFLAGS= ERSPAN_TOOLCHAIN=
  fi
  # prefix=/usr: pkg-config leaves the system's directories off the command line.
  flags=$(PKG_CONFIG_LIBDIR=/usr/${libdir}/pkgconfig PKG_CONFIG_SYSTEM_LIBRARY_PATH=/usr/${libdir} \
            pkg-config --cflags --libs erspan_cc | xargs)
  echo "${arch} pkg-config --cflags --libs erspan_cc: ${flags}"
  [[ ${flags} == "-lerspan_cc" ]] || { echo "pkg-config names more than the library"; exit 1; }
  "${here}/build_example.sh" pkg-config /usr "${libdir}" "${work}/example-pkg-config-${arch}"
  "${here}/build_example.sh" find_package /usr "${libdir}" "${work}/example-find-package-${arch}"
done

echo "== erspan-tools"
/usr/bin/erspan-sim --quiet >"${work}/erspan-sim.log" 2>&1 ||
  { cat "${work}/erspan-sim.log"; echo "the installed erspan-sim fails its built-in scenario"; exit 1; }
tail -n 1 "${work}/erspan-sim.log"
# The listing whole first: grep -q leaving early would break dpkg-deb's pipe.
dpkg-deb -c "${work}/${tools}_"*_amd64.deb >"${work}/tools-contents.txt"
for shipped in usr/share/man/man1/erspan-sim.1.gz usr/share/man/man8/erspan-agent.8.gz \
               usr/share/man/man8/erspanctl.8.gz usr/sbin/erspan-agent usr/sbin/erspanctl \
               lib/systemd/system/erspan-agent.service; do
  grep -q " \./${shipped}\$" "${work}/tools-contents.txt" ||
    { echo "${tools} ships no ${shipped}"; exit 1; }
done
if [[ -e /usr/share/man/man1/erspan-sim.1.gz ]]; then
  page=$(man -w erspan-sim) || { echo "man finds no page for erspan-sim"; exit 1; }
  echo "manual page: ${page}"
else
  echo "manual page shipped, not unpacked here (dpkg excludes /usr/share/man)"
fi
[[ -s /usr/share/erspan-cc/erspan-sim.schema.json ]] || { echo "no JSON schema installed"; exit 1; }

echo "== dpkg -r, dpkg -P"
dpkg -r "${dev}:amd64" >"${work}/dpkg-remove.log" 2>&1 || { cat "${work}/dpkg-remove.log"; exit 1; }
[[ -e /usr/include/erspan_cc/erspan_api.h ]] ||
  { echo "headers gone while ${dev}:i386 is installed"; exit 1; }
dpkg -r "${dev}:i386" >"${work}/dpkg-remove.log" 2>&1 || { cat "${work}/dpkg-remove.log"; exit 1; }
[[ ! -e /usr/include/erspan_cc ]] || { echo "headers left after removing ${dev}"; exit 1; }
dpkg -P "${installed[@]}" >"${work}/dpkg-remove.log" 2>&1 || { cat "${work}/dpkg-remove.log"; exit 1; }
left=$(ls /usr/lib/*/liberspan_cc.so* /usr/bin/erspan-sim 2>/dev/null || true)
[[ -z ${left} ]] || { echo "left after purging ${runtime}: ${left}"; exit 1; }
for pkg in "${installed[@]}"; do
  if dpkg-query -W -f='${Status}' "${pkg}" 2>/dev/null | grep installed >/dev/null; then
    echo "still installed: ${pkg}"
    exit 1
  fi
done
echo "installed side by side, used and removed: $(basename -a "${wanted[@]}" | tr '\n' ' ')"
