/*
 * SPDX-License-Identifier: Apache-2.0
 * Bounds-checked copies supplied by the platform.
 *
 * Both refuse to write more than destSize bytes: with count > destSize, a null
 * pointer or overlapping buffers they write nothing and return non-zero; 0 on
 * success.
 *
 * What the library needs of them is less: it calls them only with count ==
 * destSize, valid buffers that do not overlap, and ignores the result. The
 * mirror core defines them. C11 Annex K (<string.h> with
 * __STDC_WANT_LIB_EXT1__) has functions of the same names and compatible
 * types (errno_t is int, rsize_t is size_t) but other behaviour on a
 * violation (a constraint handler, a zeroed destination). On a C library
 * that provides Annex K, the mirror core may define neither function: the
 * C library's meet the library's calls, and the library binds to them. A
 * mirror core that defines its own there replaces them for the whole process
 * (the program's definition comes first in symbol lookup), so they must then
 * keep Annex K's behaviour for every other caller.
 */
#ifndef ERSPAN_PLATFORM_SECURE_MEM_H
#define ERSPAN_PLATFORM_SECURE_MEM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int memcpy_s(void *dest, size_t destSize, const void *src, size_t count);
int memset_s(void *dest, size_t destSize, int value, size_t count);

#ifdef __cplusplus
}
#endif

#endif
