#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Each header of platform/ declares exactly the services imported_services.def
# gives it, each in the form the list says (a function or an object), and the
# list names no header that does not exist.
#
#   check_platform_headers.sh PLATFORM_DIR SERVICES_DEF
set -euo pipefail
platform=$1
services_def=$2
source "$(dirname "$0")/imported_services.sh"
listed=$(imported_services "$services_def")

# "FUNCTION name" or "OBJECT name" for every declaration of a header:
# comments, preprocessor lines and the extern "C" braces removed, the rest
# split at ';'. A function is named by the first identifier before '('.
declarations() {
  perl -0777 -ne '
    s{/\*.*?\*/}{}gs;
    s{//[^\n]*}{}g;
    s{^[ \t]*#(?:[^\n]*\\\n)*[^\n]*\n}{}gm;
    s{extern\s+"C"\s*\{}{}g;
    s{^\s*\}\s*$}{}gm;
    for my $decl (split /;/) {
      $decl =~ s/\s+/ /g;
      next if $decl =~ /^\s*$/;
      if ($decl =~ /([A-Za-z_]\w*)\s*\(/) { print "FUNCTION $1\n"; }
      elsif ($decl =~ /([A-Za-z_]\w*)\s*$/) { print "OBJECT $1\n"; }
    }' "$1"
}

status=0
for header in $(awk '{print $1}' <<<"$listed" | sort -u); do
  if [[ ! -f $platform/$header.h ]]; then
    echo "imported_services.def names $header.h, which is not in $platform"
    status=1
  fi
done
for path in "$platform"/*.h; do
  header=$(basename "$path" .h)
  declared=$(declarations "$path" | sort -u)
  want=$(awk -v h="$header" '$1 == h {print $3, $2}' <<<"$listed" | sort -u)
  extra=$(comm -23 <(echo "$declared") <(echo "$want") | grep . || true)
  missing=$(comm -13 <(echo "$declared") <(echo "$want") | grep . || true)
  if [[ -n $extra ]]; then
    sed "s/^/$header.h declares what imported_services.def does not give it: /" <<<"$extra"
    status=1
  fi
  if [[ -n $missing ]]; then
    sed "s/^/$header.h lacks what imported_services.def gives it: /" <<<"$missing"
    status=1
  fi
  echo "$header.h: $(grep -c . <<<"$declared" || true) declarations"
done
exit $status
