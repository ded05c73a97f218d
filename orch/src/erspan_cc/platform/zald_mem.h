/*
 * SPDX-License-Identifier: Apache-2.0
 * Memory service of the platform and the mirror module's memory identity.
 *
 * ZALD_MemAlloc_F returns size bytes or null (null means nothing was given and
 * is the library's failure 1). Memory is released with ZALD_MemFree_F and the
 * same handle. file and line name the call site for the platform's accounting.
 */
#ifndef ERSPAN_PLATFORM_ZALD_MEM_H
#define ERSPAN_PLATFORM_ZALD_MEM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern uint32_t g_mirrMemHandle; /* the mirror module's memory handle */
extern uint8_t g_mirrMemPtNo;    /* the mirror module's partition number */

void *ZALD_MemAlloc_F(uint32_t handle, uint8_t partition, uint32_t size, const char *file,
                      uint32_t line);
void ZALD_MemFree_F(uint32_t handle, void *ptr, const char *file, uint32_t line);

#ifdef __cplusplus
}
#endif

#endif
