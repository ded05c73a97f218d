#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The simulated switch's model includes no header of the harness or the
# services. Of the sim headers its sources reach, as the compiler finds them,
# none may be one whose code lives in src/harness/ or src/services/, nor the
# umbrella sim.h. The model linked alone (sim_model_alone_test) catches a
# symbol it reads; this catches what a header gives inline, as a typedef.
#
#   sim_model_includes.sh SIM_DIR RECORDS_INCLUDE_DIR CXX
set -euo pipefail
sim=$1 records=$2 cxx=$3

mapfile -t sources < <(find "$sim/src/model" -name '*.cpp' | sort)
((${#sources[@]} >= 5)) || { echo "too few model sources under $sim/src/model"; exit 1; }
status=0
reached_all=""
for source in "${sources[@]}"; do
  reached=$("$cxx" -std=c++20 -MM -I"$sim/include" -I"$records" "$source" |
    tr -s ' \\' '\n\n' | sed -n 's|.*/include/sim/\([a-z_0-9]*\)\.h$|\1|p' | sort -u)
  for header in $reached; do
    if [[ $header == sim || -e $sim/src/harness/$header.cpp || -e $sim/src/services/$header.cpp ]]; then
      echo "$(basename "$source") reaches sim/$header.h, a header of the harness or the services"
      status=1
    fi
  done
  reached_all+="$reached"$'\n'
done
echo "${#sources[@]} model sources reach $(sort -u <<<"$reached_all" | grep -c .) sim headers"
exit $status
