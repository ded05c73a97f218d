#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Doxygen's input filter for the public headers: their comments are plain C
# comments, so the file's opening comment becomes its description, a comment
# at the start of a line documents the declaration that follows, and a
# comment after a field documents that field. Section rules (/* ---- x ---- */)
# stay plain comments; the licence line stays out of the reference.
exec sed -e '1s,^/\*$,/** @file,' -e '/SPDX-License-Identifier:/d' \
         -e 's,^\( *\)/\* \([^-]\),\1/** \2,' \
         -e 's,\([;,{]\)\( *\)/\* ,\1\2/**< ,' "$1"
