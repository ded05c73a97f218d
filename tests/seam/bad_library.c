/* SPDX-License-Identifier: Apache-2.0
 * One deliberate fault of the seam, chosen by SEAM_FAULT, for the libraries
 * the seam check must reject. Linked with the library's own objects, so that
 * everything else about them is right. */
#include <stdint.h>
#include <stdio.h>

#include "mirr_core.h"

#if SEAM_FAULT == 1
/* A stray debug print: the C library's printf imported behind the
 * platform's back. Hidden, like every function that is not an entry point. */
uint32_t seam_stray_print(uint32_t value);
uint32_t seam_stray_print(uint32_t value)
{
    printf("value %u\n", (unsigned)value);
    return value;
}
#elif SEAM_FAULT == 2
/* A service defined inside the library instead of left to the platform. */
uint32_t MIRR_IsMmb(void)
{
    return 1u;
}
#elif SEAM_FAULT == 3
/* A function exported that is not an entry point. */
__attribute__((visibility("default"))) uint32_t ERSPAN_Stray(void);
__attribute__((visibility("default"))) uint32_t ERSPAN_Stray(void)
{
    return 0u;
}
#endif
