#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the C mirror core of examples/ against an installed liberspan_cc and
# runs it: the way its README says, with pkg-config (the Makefile) or with
# find_package (its CMakeLists.txt).
#
#   build_example.sh pkg-config|find_package PREFIX LIBDIR WORK_DIR
#
# PREFIX /usr is the system's installation (the Debian packages). The
# compiler and its flags (word size, sanitizers) come from ERSPAN_CC,
# ERSPAN_CFLAGS and ERSPAN_TOOLCHAIN.
set -euo pipefail
how=$1 prefix=$2 libdir=$3 work=$4
examples=$(cd "$(dirname "$0")/../../examples" && pwd)

rm -rf "${work}"
mkdir -p "${work}"
case "${how}" in
  pkg-config)
    cp "${examples}"/*.c "${examples}"/*.h "${examples}/Makefile" "${work}/"
    # Only the prefix's own pkg-config directory: a 32-bit build must not
    # find the 64-bit file.
    PKG_CONFIG_LIBDIR="${prefix}/${libdir}/pkgconfig" \
      make -s -C "${work}" CC="${ERSPAN_CC:-cc}" \
        CFLAGS="-O2 -g ${ERSPAN_CFLAGS:-}" LDFLAGS="${ERSPAN_CFLAGS:-}"
    ;;
  find_package)
    args=(-S "${examples}" -B "${work}" -G Ninja -DCMAKE_PREFIX_PATH="${prefix}"
          -DCMAKE_C_COMPILER="${ERSPAN_CC:-cc}" -DCMAKE_C_FLAGS="${ERSPAN_CFLAGS:-}")
    [[ -n ${ERSPAN_TOOLCHAIN:-} ]] && args+=(-DCMAKE_TOOLCHAIN_FILE="${ERSPAN_TOOLCHAIN}")
    cmake "${args[@]}" >/dev/null
    cmake --build "${work}" >/dev/null
    ;;
  *)
    echo "usage: $0 pkg-config|find_package PREFIX LIBDIR WORK_DIR" >&2
    exit 2
    ;;
esac
# The example runs against the installed library, not the build tree's.
loaded=$(ldd "${work}/mirror_core_example" | awk '$1 == "liberspan_cc.so.0" {print $3}')
if [[ $(readlink -f "${loaded:-none}") != $(readlink -f "${prefix}/${libdir}/liberspan_cc.so.0") ]]; then
  echo "the example does not load ${prefix}/${libdir}/liberspan_cc.so.0:"
  ldd "${work}/mirror_core_example"
  exit 1
fi
"${work}/mirror_core_example"
