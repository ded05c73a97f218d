/*
 * SPDX-License-Identifier: Apache-2.0
 * Shared internals of the library: the four report shapes, the mirror memory
 * calls, zero-filling and the database key.
 *
 * Reports are macros so that each one carries the source line of its own call
 * site, and so that the compiler checks every message against its arguments
 * through the printf attribute of the two report calls.
 */
#ifndef ERSPAN_INTERNAL_H
#define ERSPAN_INTERNAL_H

#include "erspan_api.h"
#include "mirr_core.h"
#include "mirr_db.h"
#include "mirr_l3.h"
#include "mirr_report.h"
#include "secure_mem.h"
#include "zald_mem.h"

#include <string.h>

#define ERSPAN_MODULE_TAG "ERSPAN"
#define ERSPAN_SOURCE_PATH "orch/src/erspan_cc/src/erspan"

#define ERSPAN_OK 0u
#define ERSPAN_FAIL 1u

#define ERSPAN_LEVEL_ERROR 2u
#define ERSPAN_LEVEL_NOTE 4u

#define ERSPAN_LINE (static_cast<int>(__LINE__))

/* Small internal steps are folded into their callers, also in unoptimised
 * builds: the refresh chain runs deep, and every frame on it counts against
 * the stack budget of the mirror task. */
#define ERSPAN_INLINE inline __attribute__((always_inline))

/* Error report: diagnostic log with code 1, then the level-2 debug print.
 * The message ends in "(%s,%d)", completed with the module tag and the line. */
#define ERSPAN_REPORT_ERROR(message, ...)                                                         \
    do {                                                                                          \
        FWM_ORCH_MIRR_DiagLog(ERSPAN_FAIL, message __VA_OPT__(, ) __VA_ARGS__, ERSPAN_MODULE_TAG, \
                              ERSPAN_LINE);                                                       \
        MIRR_PrintDbg(ERSPAN_LEVEL_ERROR, message __VA_OPT__(, ) __VA_ARGS__, ERSPAN_MODULE_TAG,  \
                      ERSPAN_LINE);                                                               \
    } while (0)

/* Check-failure report, for a call whose result had to be 0. */
#define ERSPAN_CHECK_FAILURE_FORMAT "%s, expRet=%u,Line=%u!(%s)"
#define ERSPAN_REPORT_CHECK_FAILURE(result, label)                                 \
    do {                                                                           \
        FWM_ORCH_MIRR_DiagLog((result), ERSPAN_CHECK_FAILURE_FORMAT, (label), 0u,  \
                              static_cast<unsigned>(__LINE__), ERSPAN_MODULE_TAG); \
        MIRR_PrintDbg(ERSPAN_LEVEL_NOTE, ERSPAN_CHECK_FAILURE_FORMAT, (label), 0u, \
                      static_cast<unsigned>(__LINE__), ERSPAN_MODULE_TAG);         \
    } while (0)

/* Outcome report of a resolution or a write: a note on success; on a failure
 * the diagnostic log with that code, then the debug print at levels 4 and 2. */
#define ERSPAN_REPORT_OUTCOME(result, message, ...)                                                \
    do {                                                                                           \
        if ((result) == ERSPAN_OK) {                                                               \
            MIRR_PrintDbg(ERSPAN_LEVEL_NOTE, message __VA_OPT__(, ) __VA_ARGS__,                   \
                          ERSPAN_MODULE_TAG, ERSPAN_LINE);                                         \
        } else {                                                                                   \
            FWM_ORCH_MIRR_DiagLog((result), message __VA_OPT__(, ) __VA_ARGS__, ERSPAN_MODULE_TAG, \
                                  ERSPAN_LINE);                                                    \
            MIRR_PrintDbg(ERSPAN_LEVEL_NOTE, message __VA_OPT__(, ) __VA_ARGS__,                   \
                          ERSPAN_MODULE_TAG, ERSPAN_LINE);                                         \
            MIRR_PrintDbg(ERSPAN_LEVEL_ERROR, message __VA_OPT__(, ) __VA_ARGS__,                  \
                          ERSPAN_MODULE_TAG, ERSPAN_LINE);                                         \
        }                                                                                          \
    } while (0)

/* Note: the level-4 debug print alone. */
#define ERSPAN_REPORT_NOTE(message, ...)                                                    \
    MIRR_PrintDbg(ERSPAN_LEVEL_NOTE, message __VA_OPT__(, ) __VA_ARGS__, ERSPAN_MODULE_TAG, \
                  ERSPAN_LINE)

/* Mirror memory, with the call site for the platform's accounting. */
#define ERSPAN_MEM_ALLOC(size)                                                  \
    ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo, (size), ERSPAN_SOURCE_PATH, \
                    static_cast<uint32_t>(__LINE__))
#define ERSPAN_MEM_FREE(ptr) \
    ZALD_MemFree_F(g_mirrMemHandle, (ptr), ERSPAN_SOURCE_PATH, static_cast<uint32_t>(__LINE__))

/* Stores value into field of the caller's record, at any alignment. */
#define ERSPAN_STORE_FIELD(record, type, field, value) \
    erspan::StoreAt((record), offsetof(type, field), static_cast<decltype(type::field)>(value))

namespace erspan {

/* Every working record is zero-filled before use, through the bounds-checked
 * call with the destination size equal to the count. */
template <typename Record>
ERSPAN_INLINE void ZeroFill(Record &record)
{
    (void)memset_s(&record, sizeof(Record), 0, sizeof(Record));
}

/* A caller's answer buffer that may start at any address (RouteInfo,
 * ArpMissData) is written through byte copies, never through a typed
 * pointer: a misaligned address is then no fault on any target. */
template <typename Record>
ERSPAN_INLINE unsigned char *BytesAt(Record *record, size_t offset)
{
    return reinterpret_cast<unsigned char *>(record) + offset;
}

template <typename Record, typename Value>
ERSPAN_INLINE void StoreAt(Record *record, size_t offset, Value value)
{
    __builtin_memcpy(BytesAt(record, offset), &value, sizeof(value));
}

/* The 8-byte database key (vrId, obIndex). */
ERSPAN_INLINE MirrorKey MakeKey(uint32_t vrId, uint32_t obIndex)
{
    MirrorKey key;
    ZeroFill(key);
    key.vrId = vrId;
    key.obIndex = obIndex;
    return key;
}

/* Database key of a configuration: vrId zero-extended from 16 bits. */
ERSPAN_INLINE MirrorKey KeyOfConfig(const PortObserveCfg &cfg)
{
    return MakeKey(static_cast<uint32_t>(cfg.vrId), cfg.obIndex);
}

/* The aib1 capacity rule: asked afresh at each use. */
enum class Aib1Form { Allocation, Strict };
bool Aib1TakesPart(Aib1Form form);

/* The fixed AIB request {kind, 1, 0, 0, 2}. */
AibRequest MakeAibRequest(uint32_t aibKind);

/* The handle {aibVer, aibId} that names an AIB to a free or a hold. */
AibHandle MakeAibHandle(uint32_t aibId, uint64_t aibVer);

/* The owner key {&value, 4} under which the L3 service keeps an index's AIBs. */
ERSPAN_INLINE AibKey MakeAibKey(const uint32_t &ownerKey)
{
    AibKey key;
    ZeroFill(key);
    key.keyData = &ownerKey;
    key.keyLen = static_cast<uint32_t>(sizeof(ownerKey));
    return key;
}

}  // namespace erspan

#endif /* ERSPAN_INTERNAL_H */
