#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The README's sections for integrators, in their order, for the -dev
# package's documentation: what the library is, how a mirror core links it
# (install, packages) and the behaviours an integrator should know.
#
#   integrator_sections.sh README.md OUT
set -eu
awk '
  /^## / { keep = ($0 == "## What it is" || $0 == "## How a mirror core links it" ||
                   $0 == "## Behaviours an integrator should know") }
  NR == 1 { print "# liberspan_cc for integrators"; print ""; next }
  keep
' "$1" >"$2.tmp"
mv "$2.tmp" "$2"
