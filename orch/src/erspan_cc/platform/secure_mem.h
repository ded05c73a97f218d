/*
 * Bounds-checked copies supplied by the platform.
 *
 * Both refuse to write more than destSize bytes: with count > destSize, a null
 * pointer or overlapping buffers they write nothing and return non-zero; 0 on
 * success.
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
