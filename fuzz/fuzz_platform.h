/*
 * SPDX-License-Identifier: Apache-2.0
 * Fuzz platform: every service the library imports, answered from the fuzz
 * input instead of a simulated switch.
 *
 * Each service call takes its answer (result code, count, the bytes of the
 * records it fills) from the next bytes of the input; an exhausted input
 * reads as zeros, so every input ends in a run of successes with empty
 * answers. The platform also keeps the books the targets check after every
 * entry point: the mirror memory still lent out, the failure codes handed to
 * the library (by the service that returned them), the service calls made and
 * any refused bounds-checked copy.
 */
#ifndef ERSPAN_FUZZ_PLATFORM_H
#define ERSPAN_FUZZ_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "erspan_records.h"
#include "fuzz_input.h"

namespace fuzz {

Input &In();

/* Services whose codes and calls are tracked, one bit each. */
enum Service : uint32_t {
    kDbReadCfg = 1u << 0,
    kDbReadArp = 1u << 1,
    kDbWriteArp = 1u << 2,
    kDbDelArp = 1u << 3,
    kDbListArp = 1u << 4,
    kDbReadAib = 1u << 5,
    kDbWriteAib = 1u << 6,
    kDbDelAib = 1u << 7,
    kDbListDyn = 1u << 8,
    kDbSync = 1u << 9,
    kL3Alloc = 1u << 10,
    kL3Free = 1u << 11,
    kL3Hold = 1u << 12,
    kL3Bind = 1u << 13,
    kL3Vsi = 1u << 14,
    kIntfSetAib = 1u << 15,
    kCapacity = 1u << 16,
    kCoreObserve = 1u << 17,
    kQueue = 1u << 18,
    kServiceCount = 19u
};

/* Starts one entry-point call: resets the books (not the input). */
void BeginCall();
/* Starts one fuzz input. */
void BeginInput(const uint8_t *data, size_t size);

/* True when some service in the mask returned code (non-zero) during the call. */
bool CodeReturned(uint32_t code, uint32_t services);
uint32_t CallCount(Service service);
uint32_t LastSyncCode();
size_t OutstandingBlocks();
uint32_t RefusedCopies();

/* The records that crossed the seam during the call, last of each kind. */
struct Seen {
    MirrorArp writtenArp; /* MIRR_DB_WriteMirrMirrorArp */
    MirrorArp readArp;    /* MIRR_DB_ReadMirrMirrorArp, as answered */
    AibRes writtenAib;    /* MIRR_DB_WriteMirrAibRes */
    MirrorArp syncedArp;  /* table-sync 2 or 4 */
    AibRes syncedAib;     /* table-sync 5 or 6 */
    uint32_t lastSyncTable;
};
const Seen &Books();

[[noreturn]] void Fail(const char *file, int line, const char *what);

}  // namespace fuzz

#define FUZZ_CHECK(cond)                             \
    do {                                             \
        if (!(cond)) {                               \
            ::fuzz::Fail(__FILE__, __LINE__, #cond); \
        }                                            \
    } while (0)

#endif
