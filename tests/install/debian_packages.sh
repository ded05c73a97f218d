#!/usr/bin/env bash
# The Debian packages of one build (amd64 from the host build, i386 from the
# i686 build): made with CPack, free of lintian errors, installed with dpkg,
# the C mirror core example built against the installed -dev package through
# pkg-config and find_package and run, then both packages purged. The
# packages are removed on every path out of this script.
#
#   debian_packages.sh BUILD_DIR LIBDIR WORK_DIR
#
# Needs root for dpkg; exits 77 (skipped) otherwise. Runs of several trees on
# one machine take turns through a lock.
set -euo pipefail
build=$1 libdir=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
runtime=liberspan-cc0
dev=liberspan-cc-dev

if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: installing the Debian packages needs root (dpkg -i)"
  exit 77
fi

rm -rf "${work}"
mkdir -p "${work}"
echo "== cpack"
cpack --config "${build}/CPackConfig.cmake" -B "${work}" >"${work}/cpack.log" 2>&1 ||
  { cat "${work}/cpack.log"; exit 1; }
mapfile -t debs < <(find "${work}" -maxdepth 1 -name '*.deb' | sort)
if [[ ${#debs[@]} -ne 2 ]]; then
  echo "expected two packages, found: ${debs[*]:-none}"
  exit 1
fi
for deb in "${debs[@]}"; do
  echo "$(basename "${deb}"): $(dpkg-deb -f "${deb}" Architecture) $(dpkg-deb -f "${deb}" Depends)"
done

echo "== lintian"
lintian --fail-on error "${debs[@]}" 2> >(grep -v 'running with root privileges' >&2)

exec 9>/var/lock/erspan_cc-debian-packages.lock
flock -w 600 9 || { echo "another tree holds the package lock for too long"; exit 1; }

remove() {
  dpkg -P "${dev}" "${runtime}" >"${work}/dpkg-remove.log" 2>&1 || true
}
trap remove EXIT

echo "== dpkg -i"
remove
dpkg -i "${debs[@]}" >"${work}/dpkg-install.log" 2>&1 || { cat "${work}/dpkg-install.log"; exit 1; }
for pkg in "${runtime}" "${dev}"; do
  dpkg-query -W -f='${Package}:${Architecture} ${Version} ${Status}\n' "${pkg}"
done

echo "== the example against the installed packages"
"${here}/build_example.sh" pkg-config /usr "${libdir}" "${work}/example-pkg-config"
"${here}/build_example.sh" find_package /usr "${libdir}" "${work}/example-find-package"

echo "== dpkg -r, dpkg -P"
dpkg -r "${dev}" >"${work}/dpkg-remove.log" 2>&1 || { cat "${work}/dpkg-remove.log"; exit 1; }
[[ ! -e /usr/include/erspan_cc ]] || { echo "headers left after removing ${dev}"; exit 1; }
dpkg -P "${runtime}" >"${work}/dpkg-remove.log" 2>&1 || { cat "${work}/dpkg-remove.log"; exit 1; }
left=$(ls /usr/"${libdir}"/liberspan_cc.so* 2>/dev/null || true)
[[ -z ${left} ]] || { echo "left after purging ${runtime}: ${left}"; exit 1; }
for pkg in "${runtime}" "${dev}"; do
  if dpkg-query -W -f='${Status}' "${pkg}" 2>/dev/null | grep -q installed; then
    echo "still installed: ${pkg}"
    exit 1
  fi
done
echo "installed, used and removed: $(basename -a "${debs[@]}" | tr '\n' ' ')"
