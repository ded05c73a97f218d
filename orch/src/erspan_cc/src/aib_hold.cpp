/*
 * SPDX-License-Identifier: Apache-2.0
 * AIB hold and binding on the boards other than the main board.
 *
 * The main board announces each observe index's AIB pair (table-sync 5) and
 * withdraws it (table-sync 6); the mirror core of every other board hands the
 * record here. Every board stores it; SMB and CMB boards also hold the AIBs in
 * their own L3 service; SMB/CMB boards and boards with the LPU capability bind
 * the pair to the observe index. Steps run record, AIBs, binding, in both
 * directions; the first failure ends the call and nothing is undone.
 */
#include "erspan_internal.h"

namespace {

using erspan::Aib1Form;

bool BoardBindsPair()
{
    return MIRR_GetLpuCapability() != 0u || MIRR_IsSmbOrCmb() != 0u;
}

AibPair PairOf(const AibRes &res)
{
    /* All four values, also when aib1 was not held: the forwarding interface
     * gets the pair exactly as the main board allocated it. */
    AibPair pair;
    erspan::ZeroFill(pair);
    pair.aib2Id = res.aib2Id;
    pair.aib1Id = res.aib1Id;
    pair.aib2Ver = res.aib2Ver;
    pair.aib1Ver = res.aib1Ver;
    return pair;
}

uint32_t HoldPair(const AibRes &res)
{
    const uint32_t aib2 =
        ERSPAN_HoldAibRes(res.obIndex, ERSPAN_AIB_KIND_AIB2, res.aib2Id, res.aib2Ver);
    if (aib2 != ERSPAN_OK) {
        return aib2;
    }
    if (erspan::Aib1TakesPart(Aib1Form::Strict)) {
        return ERSPAN_HoldAibRes(res.obIndex, ERSPAN_AIB_KIND_AIB1, res.aib1Id, res.aib1Ver);
    }
    return ERSPAN_OK;
}

uint32_t FreeHeldAib(uint32_t aibKind, uint32_t aibId, uint64_t aibVer)
{
    const AibRequest request = erspan::MakeAibRequest(aibKind);
    const AibHandle handle = erspan::MakeAibHandle(aibId, aibVer);
    const uint32_t ret = MIRR_L3_FreeAib(ERSPAN_AIB_APP_ID, &request, &handle);
    if (ret != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(ret, "MIRR del portObserve aib, free aib res");
    }
    return ret;
}

uint32_t FreeHeldPair(const AibRes &res)
{
    const uint32_t aib2 = FreeHeldAib(ERSPAN_AIB_KIND_AIB2, res.aib2Id, res.aib2Ver);
    if (aib2 != ERSPAN_OK) {
        return aib2;
    }
    if (erspan::Aib1TakesPart(Aib1Form::Strict)) {
        return FreeHeldAib(ERSPAN_AIB_KIND_AIB1, res.aib1Id, res.aib1Ver);
    }
    return ERSPAN_OK;
}

}  // namespace

extern "C" {

ERSPAN_EXPORT uint32_t ERSPAN_HoldAibRes(uint32_t obIndex, uint32_t aibKind, uint32_t aibId,
                                         uint64_t aibVer)
{
    const uint32_t ownerKey = obIndex;
    const AibKey aibKey = erspan::MakeAibKey(ownerKey);
    const AibHandle handle = erspan::MakeAibHandle(aibId, aibVer);
    const AibRequest request = erspan::MakeAibRequest(aibKind);
    const uint32_t held = MIRR_L3_HoldAib(ERSPAN_AIB_APP_ID, &aibKey, &request, &handle);
    if (held != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(held, "Hold L3 aib");
        return held;
    }
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_AddAibRes(const AibRes *res)
{
    const uint32_t written = MIRR_DB_WriteMirrAibRes(res);
    if (written != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(written, "MIRR add portObserve aib, write aib");
        return written;
    }
    if (MIRR_IsSmbOrCmb() != 0u) {
        const uint32_t held = HoldPair(*res);
        if (held != ERSPAN_OK) {
            return held; /* the hold step has reported it */
        }
    }
    if (BoardBindsPair()) {
        const AibPair pair = PairOf(*res);
        const uint32_t bound = MIRR_INTF_SetMirrAib(res->obIndex, 1u, &pair);
        if (bound != ERSPAN_OK) {
            ERSPAN_REPORT_CHECK_FAILURE(bound, "MIRR add portObserve aib, add aib");
            return bound;
        }
    }
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_DelAibRes(const AibRes *res)
{
    const MirrorKey key = erspan::MakeKey(res->vrId, res->obIndex);
    const uint32_t deleted = MIRR_DB_DelMirrAibRes(&key);
    if (deleted != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(deleted, "MIRR del portObserve aib, delete from db");
        return deleted;
    }
    if (MIRR_IsSmbOrCmb() != 0u) {
        const uint32_t freed = FreeHeldPair(*res);
        if (freed != ERSPAN_OK) {
            return freed;
        }
    }
    if (BoardBindsPair()) {
        const AibPair pair = PairOf(*res);
        const uint32_t unbound = MIRR_INTF_SetMirrAib(res->obIndex, 0u, &pair);
        if (unbound != ERSPAN_OK) {
            ERSPAN_REPORT_CHECK_FAILURE(unbound, "MIRR del portObserve aib, unbind aib");
            return unbound;
        }
    }
    return ERSPAN_OK;
}

}  // extern "C"
