/*
 * SPDX-License-Identifier: Apache-2.0
 * AIB resources: allocation and release on the main board (ERSPAN_AllocAibRes,
 * ERSPAN_AddAib, ERSPAN_DelAib) and hold and binding on the other boards
 * (ERSPAN_HoldAibRes, ERSPAN_AddAibRes, ERSPAN_DelAibRes).
 *
 * Input: a selector byte, a PortObserveCfg, an AibRes and the scalar
 * arguments, then the service answers. Every failure code must be one the L3
 * service or the database returned during the call; ERSPAN_AllocAibRes never
 * writes the record's vrId.
 */
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::BeginInput(data, size);
    const uint8_t selector = fuzz::In().U8();
    const PortObserveCfg cfg = fuzz::ReadRecord<PortObserveCfg>();
    const AibRes res = fuzz::ReadRecord<AibRes>();
    const PortObserveCfg cfgBefore = cfg;
    const AibRes resBefore = res;

    switch (selector % 6u) {
        case 0: {
            AibRes out = res;
            const uint8_t obIndex = fuzz::In().U8();
            const uint32_t result = ERSPAN_AllocAibRes(obIndex, &out);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, false, fuzz::kL3Alloc));
            FUZZ_CHECK(out.vrId == resBefore.vrId);
            if (result == 0u) {
                FUZZ_CHECK(out.obIndex == obIndex);
            }
            if (fuzz::CallCount(fuzz::kL3Alloc) != 0u && result != 0u &&
                fuzz::CallCount(fuzz::kL3Alloc) == 1u) {
                /* aib2 itself failed: nothing was taken, nothing written. */
                FUZZ_CHECK(fuzz::Same(resBefore, out));
            }
            break;
        }
        case 1: {
            const uint32_t addFlag = fuzz::In().U8();
            const uint32_t result = ERSPAN_AddAib(&cfg, addFlag);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, false, fuzz::kL3Alloc | fuzz::kDbWriteAib));
            if (addFlag != 1u) {
                FUZZ_CHECK(result == 0u && fuzz::CallCount(fuzz::kL3Alloc) == 0u);
            }
            if (fuzz::CallCount(fuzz::kDbWriteAib) != 0u) {
                /* The stored pair carries vrId 0 and the 8-bit observe index,
                 * exactly as announced; no aib1 when only aib2 was allocated. */
                const AibRes &stored = fuzz::Books().writtenAib;
                FUZZ_CHECK(fuzz::Same(stored, fuzz::Books().syncedAib));
                FUZZ_CHECK(stored.vrId == 0u && stored.obIndex == (cfg.obIndex & 0xFFu));
                if (fuzz::CallCount(fuzz::kL3Alloc) == 1u) {
                    FUZZ_CHECK(stored.aib1Id == 0u && stored.aib1Ver == 0u);
                }
            }
            break;
        }
        case 2: {
            const uint32_t result = ERSPAN_DelAib(&cfg);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, false, fuzz::kDbReadAib | fuzz::kDbDelAib));
            break;
        }
        case 3: {
            const uint32_t obIndex = fuzz::In().U32();
            const uint32_t kind = fuzz::In().U8() & 1u;
            const uint32_t aibId = fuzz::In().U32();
            const uint64_t aibVer = fuzz::In().U64();
            const uint32_t result = ERSPAN_HoldAibRes(obIndex, kind, aibId, aibVer);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, false, fuzz::kL3Hold));
            FUZZ_CHECK(fuzz::CallCount(fuzz::kL3Hold) == 1u);
            break;
        }
        case 4: {
            const uint32_t result = ERSPAN_AddAibRes(&res);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, false,
                                           fuzz::kDbWriteAib | fuzz::kL3Hold | fuzz::kIntfSetAib));
            FUZZ_CHECK(fuzz::CallCount(fuzz::kDbSync) == 0u);
            break;
        }
        default: {
            const uint32_t result = ERSPAN_DelAibRes(&res);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, false,
                                           fuzz::kDbDelAib | fuzz::kL3Free | fuzz::kIntfSetAib));
            FUZZ_CHECK(fuzz::CallCount(fuzz::kDbSync) == 0u);
            break;
        }
    }
    FUZZ_CHECK(fuzz::Same(cfgBefore, cfg));
    FUZZ_CHECK(fuzz::Same(resBefore, res));
    return 0;
}
