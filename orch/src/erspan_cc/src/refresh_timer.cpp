/*
 * SPDX-License-Identifier: Apache-2.0
 * Refresh timer and driver: the library's main loop.
 *
 * The mirror core's timer calls ERSPAN_ProcTimerEvent, which only posts an
 * 8-byte message on the mirror queue: the timer context must not do work.
 * Where the queue is drained the mirror core calls ERSPAN_ProcTimerMsg, which
 * resolves every stored mirror-ARP record again and, where its out info
 * changed, announces the new record, re-programs its observe ports and stores
 * it. No failure stops a cycle before its last record.
 */
#include "erspan_internal.h"

namespace {

/* One record of the cycle. */
ERSPAN_INLINE uint32_t RefreshOne(const MirrorArp *oldRec)
{
    MirrorArp newRec;
    erspan::ZeroFill(newRec);
    ERSPAN_SetNewArpByOldArp(oldRec, &newRec);

    if (ERSPAN_TimerOutInfoIsDiff(oldRec, &newRec) == 0u) {
        ERSPAN_REPORT_NOTE("[MIRR]Timer refresh mirr erspan, outinfo is same.(%s,%d)");
        return ERSPAN_FAIL;
    }
    ERSPAN_REPORT_NOTE(
        "[MIRR]Timer refresh mirr erspan, out info changed, ob = %u, preout=%u,newout=%u.(%s,%d)",
        oldRec->obIndex, oldRec->outIfIndex, newRec.outIfIndex);

    /* Peers learn the new record before any observe port goes down. */
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_REFRESH, &newRec, sizeof(newRec));
    const uint32_t ret = ERSPAN_RefreshErspanOb(&newRec);
    if (ret != ERSPAN_OK) {
        ERSPAN_REPORT_ERROR("[MIRR]Timer refresh mirr erspan failed, ret = %u!(%s,%d)", ret);
        return ret;
    }
    return ERSPAN_OK;
}

/* The cycle over every stored record. */
ERSPAN_INLINE void RefreshAll()
{
    MirrorArp *list = nullptr;
    uint32_t count = 0u;
    const uint32_t read = MIRR_DB_MirrMirrorArpReadAll(&list, &count);
    /* A count without a list is a broken answer: nothing to walk. */
    if (read == ERSPAN_OK && count != 0u && list != nullptr) {
        /* The list is a snapshot: each entry is the old record of one refresh. */
        for (uint32_t i = 0u; i < count; ++i) {
            const uint32_t res = RefreshOne(&list[i]);
            if (res != ERSPAN_OK) {
                ERSPAN_REPORT_NOTE("[MIRR]Refresh mirr erspan arp failed, ret = %u.(%s,%d)", res);
            }
        }
    }
    if (list != nullptr) {
        ERSPAN_MEM_FREE(list);
    }
}

}  // namespace

extern "C" {

ERSPAN_EXPORT void ERSPAN_ProcTimerEvent(void)
{
    TimerMsg msg;
    msg.msgType = ERSPAN_TIMER_MSG_TYPE;
    msg.msgValue = ERSPAN_TIMER_MSG_VALUE;
    const uint32_t queued = MIRR_QueueMsgSend(&msg, sizeof(msg));
    if (queued != ERSPAN_OK) {
        /* No retry: the next tick tries again. */
        ERSPAN_REPORT_ERROR("[MIRR]Mirr mirror timer proc, add to que failed, ret=%u.(%s,%d)",
                            queued);
    }
}

ERSPAN_EXPORT uint32_t ERSPAN_ProcTimerMsg(const TimerMsg *msg)
{
    if (msg == nullptr) {
        ERSPAN_REPORT_ERROR("[MIRR]Erspan Timer msg reaches null pointer!(%s,%d)");
        return ERSPAN_FAIL;
    }
    RefreshAll();
    return ERSPAN_OK;
}

ERSPAN_EXPORT void ERSPAN_RefreshAllArp(void)
{
    RefreshAll();
}

ERSPAN_EXPORT uint32_t ERSPAN_ArpRefresh(const MirrorArp *oldRec)
{
    return RefreshOne(oldRec);
}

ERSPAN_EXPORT void ERSPAN_SetNewArpByOldArp(const MirrorArp *oldRec, MirrorArp *newRec)
{
    newRec->vrId = oldRec->vrId;
    newRec->obIndex = oldRec->obIndex;
    newRec->reserved1 = oldRec->reserved1;
    newRec->ipType = oldRec->ipType;
    if (oldRec->ipType == ERSPAN_IP_TYPE_V4) {
        newRec->dipV4 = oldRec->dipV4;
    } else if (oldRec->ipType == ERSPAN_IP_TYPE_V6) {
        (void)memcpy_s(newRec->dipV6, sizeof(newRec->dipV6), oldRec->dipV6, sizeof(oldRec->dipV6));
    }
    /* isEcmp is not carried: only a new resolution marks a record ECMP. */
    newRec->isResolved = oldRec->isResolved;
    newRec->cfgOutIfIndex = oldRec->cfgOutIfIndex;
    newRec->cfgTag = oldRec->cfgTag;
}

}  // extern "C"
