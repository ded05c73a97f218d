/*
 * SPDX-License-Identifier: Apache-2.0
 * The refresh cycle: ERSPAN_ProcTimerEvent, ERSPAN_ProcTimerMsg (the whole
 * cycle over a fuzzed record list), ERSPAN_ArpRefresh, change detection
 * (ERSPAN_TimerOutInfoIsDiff and its V4/V6 steps), the ARP-head message and
 * ERSPAN_RefreshErspanOb.
 *
 * Input: a selector byte, two MirrorArp records and a PortObserveCfg, then
 * the service answers, list readers included. Every list handed to the
 * library must be back in the mirror memory when the call returns.
 */
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::BeginInput(data, size);
    const uint8_t selector = fuzz::In().U8();
    const MirrorArp oldRec = fuzz::ReadRecord<MirrorArp>();
    MirrorArp newRec = fuzz::ReadRecord<MirrorArp>();
    const PortObserveCfg cfg = fuzz::ReadRecord<PortObserveCfg>();
    const MirrorArp oldBefore = oldRec;
    const PortObserveCfg cfgBefore = cfg;

    switch (selector % 8u) {
        case 0: {
            const TimerMsg msg = fuzz::ReadRecord<TimerMsg>();
            const bool nullMsg = (selector & 0x80u) != 0u && (selector & 0x40u) != 0u;
            const uint32_t result = ERSPAN_ProcTimerMsg(nullMsg ? nullptr : &msg);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(result == (nullMsg ? 1u : 0u));
            FUZZ_CHECK(nullMsg == (fuzz::CallCount(fuzz::kDbListArp) == 0u));
            break;
        }
        case 1:
            ERSPAN_ProcTimerEvent();
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::CallCount(fuzz::kQueue) == 1u);
            break;
        case 2: {
            const uint32_t result = ERSPAN_ArpRefresh(&oldRec);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, true, fuzz::kDbWriteArp));
            if (fuzz::CallCount(fuzz::kDbWriteArp) != 0u) {
                /* What is stored is what was announced, and it keeps the old
                 * record's identity and configuration fields. */
                const MirrorArp &stored = fuzz::Books().writtenArp;
                FUZZ_CHECK(fuzz::Same(stored, fuzz::Books().syncedArp));
                FUZZ_CHECK(stored.vrId == oldRec.vrId && stored.obIndex == oldRec.obIndex);
                FUZZ_CHECK(stored.reserved1 == oldRec.reserved1 && stored.ipType == oldRec.ipType);
                FUZZ_CHECK(stored.cfgOutIfIndex == oldRec.cfgOutIfIndex &&
                           stored.cfgTag == oldRec.cfgTag);
                FUZZ_CHECK(stored.isResolved == oldRec.isResolved || stored.isResolved == 1u);
            }
            break;
        }
        case 3: {
            const uint32_t result = ERSPAN_TimerOutInfoIsDiff(&oldRec, &newRec);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(result == 0u || result == 1u);
            break;
        }
        case 4: {
            const uint32_t result = ERSPAN_TimerOutInfoIsDiffV4(&oldRec, &newRec, &cfg);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(result == 0u || result == 1u);
            break;
        }
        case 5: {
            const uint32_t result = ERSPAN_TimerOutInfoIsDiffV6(&oldRec, &newRec, &cfg);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(result == 0u || result == 1u);
            break;
        }
        case 6: {
            const uint32_t result = MIRR_RefreshArpHeadByDynRes(&oldRec, &cfg);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::CallCount(fuzz::kDbSync) == 2u);
            FUZZ_CHECK(result == fuzz::LastSyncCode());
            break;
        }
        default: {
            const uint32_t result = ERSPAN_RefreshErspanOb(&oldRec);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, true, fuzz::kDbWriteArp));
            break;
        }
    }
    FUZZ_CHECK(fuzz::Same(oldBefore, oldRec));
    FUZZ_CHECK(fuzz::Same(cfgBefore, cfg));
    return 0;
}
