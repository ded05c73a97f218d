#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what the build needs on a fresh Debian machine, when it is missing.
set -euo pipefail

mapfile -t packages < <(grep -v '^#' "$(dirname "$0")/packages.txt" | grep .)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
# Packages of another architecture (name:arch) need that architecture enabled.
for pkg in "${missing[@]}"; do
  arch=${pkg#*:}
  if [[ ${arch} != "${pkg}" ]] && ! dpkg --print-foreign-architectures | grep -qx "${arch}" &&
     [[ ${arch} != "$(dpkg --print-architecture)" ]]; then
    "${sudo_cmd[@]}" dpkg --add-architecture "${arch}"
  fi
done
# Daemons the tests run by hand (BIRD, Open vSwitch) must not start as
# system services when their packages are installed.
if [[ ! -e /usr/sbin/policy-rc.d ]]; then
  "${sudo_cmd[@]}" sh -c 'printf "#!/bin/sh\nexit 101\n" > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d'
  trap '"${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d' EXIT
fi
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
