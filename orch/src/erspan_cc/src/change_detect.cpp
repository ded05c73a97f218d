/*
 * SPDX-License-Identifier: Apache-2.0
 * Change detection and ARP-head refresh, run for every stored record on every
 * refresh cycle.
 *
 * The new record, started from the old one's identity, is resolved again and
 * its out info compared with the old record's. Whenever the neighbour data
 * moved, the ARP-head message (table-sync 21, sent twice) gives every board
 * the encapsulation head to use. A change of the next-hop MAC alone refreshes
 * the head but is no change of the out info: the observe ports stay as they are.
 */
#include "erspan_internal.h"

namespace {

/* The six conditions of "same out info"; the MAC is compared apart. A new
 * resolution without an out interface, or a tag that the configuration pins,
 * does not count as a change. */
ERSPAN_INLINE bool OutInfoSame(const MirrorArp &oldRec, const MirrorArp &newRec)
{
    return oldRec.isDirect == newRec.isDirect &&
           (oldRec.outIfIndex == newRec.outIfIndex || newRec.outIfIndex == 0u) &&
           (oldRec.nhTag == newRec.nhTag || newRec.cfgTag != 0u) &&
           oldRec.nhAttr == newRec.nhAttr && oldRec.vsiIndex == newRec.vsiIndex &&
           oldRec.isEcmp == newRec.isEcmp;
}

/* Whether the two next-hop MACs are the same 6 bytes, as memcmp(a, b, 6) == 0
 * says, through one 4-byte and one 2-byte comparison of byte copies (any
 * alignment). Left to the compiler, memcmp stayed a call into the C library
 * through the PLT on every record of every refresh cycle, for six bytes. */
ERSPAN_INLINE bool MacSame(const uint8_t (&oldMac)[6], const uint8_t (&newMac)[6])
{
    uint32_t oldHead;
    uint32_t newHead;
    uint16_t oldTail;
    uint16_t newTail;
    static_assert(sizeof(oldHead) + sizeof(oldTail) == sizeof(oldMac), "a MAC is 4 + 2 bytes");
    __builtin_memcpy(&oldHead, oldMac, sizeof(oldHead));
    __builtin_memcpy(&newHead, newMac, sizeof(newHead));
    __builtin_memcpy(&oldTail, oldMac + sizeof(oldHead), sizeof(oldTail));
    __builtin_memcpy(&newTail, newMac + sizeof(newHead), sizeof(newTail));
    return oldHead == newHead && oldTail == newTail;
}

/* Comparison of a successful resolution; sends the head when it is due. */
ERSPAN_INLINE uint32_t CompareResolved(const MirrorArp &oldRec, const MirrorArp &newRec,
                                       const PortObserveCfg &cfg)
{
    if (!OutInfoSame(oldRec, newRec)) {
        (void)MIRR_RefreshArpHeadByDynRes(&newRec, &cfg);
        return 1u;
    }
    if (!MacSame(oldRec.nhMac, newRec.nhMac)) {
        (void)MIRR_RefreshArpHeadByDynRes(&newRec, &cfg);
    }
    return 0u;
}

/* A failed resolution is a change only for a record that had an out interface. */
ERSPAN_INLINE uint32_t ChangedByFailure(const MirrorArp &oldRec)
{
    return (oldRec.outIfIndex != 0u) ? 1u : 0u;
}

ERSPAN_INLINE uint32_t IsDiffV4(const MirrorArp &oldRec, MirrorArp &newRec,
                                const PortObserveCfg &cfg)
{
    if (ERSPAN_GetOutPort(&newRec, &cfg) != ERSPAN_OK) {
        ERSPAN_REPORT_NOTE("[MIRR]Erspan mirror Timer get out port failed.(%s,%d)");
        return ChangedByFailure(oldRec);
    }
    return CompareResolved(oldRec, newRec, cfg);
}

ERSPAN_INLINE uint32_t IsDiffV6(const MirrorArp &oldRec, MirrorArp &newRec,
                                const PortObserveCfg &cfg)
{
    if (ERSPAN_GetOutPortV6(&newRec, &cfg) != ERSPAN_OK) {
        ERSPAN_REPORT_NOTE("[MIRR]Erspan mirror Timer get out port V6 failed.(%s,%d)");
        return ChangedByFailure(oldRec);
    }
    return CompareResolved(oldRec, newRec, cfg);
}

}  // namespace

extern "C" {

ERSPAN_EXPORT uint32_t ERSPAN_TimerOutInfoIsDiff(const MirrorArp *oldRec, MirrorArp *newRec)
{
    PortObserveCfg cfg;
    erspan::ZeroFill(cfg);
    const MirrorKey key = erspan::MakeKey(oldRec->vrId, oldRec->obIndex);
    const uint32_t read = MIRR_DB_ReadMirrPortObserveCfg(&key, &cfg);
    if (read != ERSPAN_OK) {
        ERSPAN_REPORT_ERROR("[MIRR]Get observe port db failed, ret %u obindex %u!(%s,%d)", read,
                            oldRec->obIndex);
        return 0u;
    }
    if (oldRec->ipType == ERSPAN_IP_TYPE_V4) {
        return IsDiffV4(*oldRec, *newRec, cfg);
    }
    if (oldRec->ipType == ERSPAN_IP_TYPE_V6) {
        return IsDiffV6(*oldRec, *newRec, cfg);
    }
    return 0u;
}

ERSPAN_EXPORT uint32_t ERSPAN_TimerOutInfoIsDiffV4(const MirrorArp *oldRec, MirrorArp *newRec,
                                                   const PortObserveCfg *cfg)
{
    return IsDiffV4(*oldRec, *newRec, *cfg);
}

ERSPAN_EXPORT uint32_t ERSPAN_TimerOutInfoIsDiffV6(const MirrorArp *oldRec, MirrorArp *newRec,
                                                   const PortObserveCfg *cfg)
{
    return IsDiffV6(*oldRec, *newRec, *cfg);
}

ERSPAN_EXPORT uint32_t MIRR_RefreshArpHeadByDynRes(const MirrorArp *rec, const PortObserveCfg *cfg)
{
    ArpHeadMsg msg;
    erspan::ZeroFill(msg);
    /* The source stands before the destination in the message. */
    if (cfg->ipType == ERSPAN_IP_TYPE_V4) {
        msg.sipV4 = cfg->sipV4;
        msg.dipV4 = cfg->dipV4;
    } else {
        (void)memcpy_s(msg.sipV6, sizeof(msg.sipV6), cfg->sipV6, sizeof(cfg->sipV6));
        (void)memcpy_s(msg.dipV6, sizeof(msg.dipV6), cfg->dipV6, sizeof(cfg->dipV6));
    }
    msg.obIndex = cfg->obIndex;
    msg.ipType = cfg->ipType;
    msg.nhAttr = rec->nhAttr;
    msg.vsiIndex = rec->vsiIndex;
    msg.hdrParam = static_cast<uint8_t>(cfg->hdrParam & 0xFFu);
    msg.headFlag = 1u;
    (void)memcpy_s(msg.nhMac, sizeof(msg.nhMac), rec->nhMac, sizeof(rec->nhMac));

    /* Two phases of one head: the receivers tell them apart by syncPhase. */
    msg.syncPhase = 1u;
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_HEAD, &msg, sizeof(msg));
    msg.syncPhase = 0u;
    return MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_HEAD, &msg, sizeof(msg));
}

}  // extern "C"
