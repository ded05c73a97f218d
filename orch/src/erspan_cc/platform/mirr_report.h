/*
 * SPDX-License-Identifier: Apache-2.0
 * Report calls of the mirror core: the diagnostic log and the debug print.
 *
 * Both take a printf format; the compiler checks every message against its
 * arguments. Where the reports end up is the mirror core's business.
 */
#ifndef ERSPAN_PLATFORM_MIRR_REPORT_H
#define ERSPAN_PLATFORM_MIRR_REPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ERSPAN_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ERSPAN_PRINTF_LIKE(fmt, args)
#endif

/* code: 1 for error reports, the failing result for check-failure and outcome reports. */
void FWM_ORCH_MIRR_DiagLog(uint32_t code, const char *format, ...) ERSPAN_PRINTF_LIKE(2, 3);
/* level: 2 with error reports, 4 with notes and check-failure reports. */
void MIRR_PrintDbg(uint32_t level, const char *format, ...) ERSPAN_PRINTF_LIKE(2, 3);

#ifdef __cplusplus
}
#endif

#endif
