/*
 * SPDX-License-Identifier: Apache-2.0
 * What every fuzz target checks around one entry-point call: the mirror
 * memory is balanced again, no bounds-checked copy was refused, the result
 * is one the function may give, and records the call must not change kept
 * their bytes.
 */
#ifndef ERSPAN_FUZZ_HARNESS_H
#define ERSPAN_FUZZ_HARNESS_H

#include <string.h>

#include "erspan_api.h"
#include "fuzz_platform.h"

namespace fuzz {

template <typename Record>
Record ReadRecord()
{
    Record record;
    In().Bytes(&record, sizeof(record));
    return record;
}

/* A byte range [offset, offset + size) that a call may write. */
struct Span {
    size_t offset;
    size_t size;
};

inline bool InSpans(size_t offset, const Span *spans, size_t spanCount)
{
    for (size_t i = 0; i < spanCount; ++i) {
        if (offset >= spans[i].offset && offset < spans[i].offset + spans[i].size) {
            return true;
        }
    }
    return false;
}

/* Every byte outside the spans is as it was before the call. */
template <typename Record>
bool SameOutside(const Record &before, const Record &after, const Span *spans, size_t spanCount)
{
    const auto *a = reinterpret_cast<const unsigned char *>(&before);
    const auto *b = reinterpret_cast<const unsigned char *>(&after);
    for (size_t i = 0; i < sizeof(Record); ++i) {
        if (a[i] != b[i] && !InSpans(i, spans, spanCount)) {
            return false;
        }
    }
    return true;
}

template <typename Record>
bool Same(const Record &before, const Record &after)
{
    return memcmp(&before, &after, sizeof(Record)) == 0;
}

/* Result is 0, 1 when the function has a failure of its own, or a code that
 * one of the services in the mask returned during the call. */
inline bool ResultAllowed(uint32_t result, bool ownFailure, uint32_t services)
{
    if (result == 0u || (ownFailure && result == 1u)) {
        return true;
    }
    return services != 0u && CodeReturned(result, services);
}

/* The books after the call: memory returned, no copy refused. */
inline void CheckAfterCall()
{
    FUZZ_CHECK(OutstandingBlocks() == 0u);
    FUZZ_CHECK(RefusedCopies() == 0u);
}

}  // namespace fuzz

#endif
