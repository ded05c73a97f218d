/*
 * SPDX-License-Identifier: Apache-2.0
 * The platform's services: the mirror memory and its identity
 * (erspan_cc/platform/zald_mem.h), the reports (mirr_report.h) and the
 * bounds-checked copies (secure_mem.h).
 */
#include "mirror_core.h"

#include <erspan_cc/platform/mirr_report.h>
#include <erspan_cc/platform/secure_mem.h>
#include <erspan_cc/platform/zald_mem.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The library reads both at every allocation and free. A mirror core that
 * loads the library with dlopen must export them (see README.md). */
uint32_t g_mirrMemHandle = 0x4D49u;
/* Checked on allocation only; ZALD_MemFree_F gets no partition and checks just the handle. */
uint8_t g_mirrMemPtNo = 1u;

/* Raised by each successful allocation and lowered by each accepted free, so 0 means that every
   block was given back. */
static uint32_t blocksOutstanding;
static uint32_t failures;

void *ZALD_MemAlloc_F(uint32_t handle, uint8_t partition, uint32_t size, const char *file,
                      uint32_t line)
{
    (void)file;
    (void)line;
    /* A zero size is refused because malloc(0) may return either null or a unique pointer, which
       would make the block count depend on the C library. */
    if (handle != g_mirrMemHandle || partition != g_mirrMemPtNo || size == 0u) {
        return NULL;
    }
    void *block = malloc(size);
    if (block != NULL) {
        ++blocksOutstanding;
    }
    return block;
}

void ZALD_MemFree_F(uint32_t handle, void *ptr, const char *file, uint32_t line)
{
    /* A null pointer counts as a bad free here, unlike with free(). The call is reported with the
       caller's file and line, and blocksOutstanding stays unchanged. */
    if (handle != g_mirrMemHandle || ptr == NULL) {
        fprintf(stderr, "bad free of mirror memory at %s:%u\n", file, (unsigned)line);
        return;
    }
    free(ptr);
    --blocksOutstanding;
}

uint32_t ex_mem_blocks_outstanding(void)
{
    return blocksOutstanding;
}

uint32_t ex_report_failures(void)
{
    return failures;
}

/* Reports go to stderr when EXAMPLE_VERBOSE is set. */
static void print_report(const char *kind, uint32_t value, const char *format, va_list args)
{
    if (getenv("EXAMPLE_VERBOSE") == NULL) {
        return;
    }
    fprintf(stderr, "  [%s %u] ", kind, (unsigned)value);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
}

void FWM_ORCH_MIRR_DiagLog(uint32_t code, const char *format, ...)
{
    /* Counted before printing, so the total does not depend on EXAMPLE_VERBOSE. Debug reports from
       MIRR_PrintDbg are not counted. */
    ++failures;
    va_list args;
    va_start(args, format);
    print_report("diag", code, format, args);
    va_end(args);
}

void MIRR_PrintDbg(uint32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_report("dbg", level, format, args);
    va_end(args);
}

static int overlaps(const void *a, const void *b, size_t count)
{
    const uintptr_t x = (uintptr_t)a;
    const uintptr_t y = (uintptr_t)b;
    /* Two ranges of count bytes overlap when their starts are less than count apart. Starts 4
       bytes apart overlap for a count of 8 but not for 4, and a count of 0 never overlaps. */
    return (x < y) ? (y - x < count) : (x - y < count);
}

int memcpy_s(void *dest, size_t destSize, const void *src, size_t count)
{
    /* Checked before any byte moves: on a nonzero return dest is unchanged. The overlap test is
       needed because memcpy is undefined for overlapping ranges. */
    if (dest == NULL || src == NULL || count > destSize || overlaps(dest, src, count)) {
        return 1;
    }
    memcpy(dest, src, count);
    return 0;
}

int memset_s(void *dest, size_t destSize, int value, size_t count)
{
    /* A count above destSize writes nothing at all; it is not cut down to fit. */
    if (dest == NULL || count > destSize) {
        return 1;
    }
    memset(dest, value, count);
    return 0;
}
