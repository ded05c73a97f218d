/*
 * SPDX-License-Identifier: Apache-2.0
 * Mirror-ARP store: create, delete and overwrite the mirror-ARP record of an
 * observe index in the mirror database.
 *
 * The mirror core calls ERSPAN_AddArp when an ERSPAN observe port is
 * configured and ERSPAN_DelArp when it is removed; both act on the main board
 * only, which owns the records, and announce every change to the other boards
 * before making it. A record is stored even when its destination does not
 * resolve yet: the periodic refresh resolves it again on every tick.
 */
#include "erspan_internal.h"

namespace {

/* Key, configuration fields and destination of a new record. */
void FillRecordFromConfig(const PortObserveCfg &cfg, MirrorArp &rec)
{
    rec.vrId = static_cast<uint32_t>(cfg.vrId);
    rec.obIndex = cfg.obIndex;
    rec.cfgOutIfIndex = cfg.outIfIndex;
    rec.cfgTag = static_cast<uint32_t>(cfg.cfgTag);
    rec.ipType = cfg.ipType;
}

/* Resolves the new record by its address family. The outcome is reported and
 * never returned: an unresolved record is stored all the same. */
void ResolveNewRecord(const PortObserveCfg &cfg, MirrorArp &rec)
{
    if (cfg.ipType == ERSPAN_IP_TYPE_V4) {
        rec.dipV4 = cfg.dipV4;
        const uint32_t ret = ERSPAN_GetOutPort(&rec, &cfg);
        ERSPAN_REPORT_OUTCOME(ret, "[MIRR][MIRR]Get V4 outport ret %u, arp ip 0x%x(%s,%d)", ret,
                              rec.dipV4);
    } else if (cfg.ipType == ERSPAN_IP_TYPE_V6) {
        (void)memcpy_s(rec.dipV6, sizeof(rec.dipV6), cfg.dipV6, sizeof(cfg.dipV6));
        const uint32_t ret = ERSPAN_GetOutPortV6(&rec, &cfg);
        ERSPAN_REPORT_OUTCOME(ret, "[MIRR][MIRR]Get V6 outport ret %u(%s,%d)", ret);
    }
}

}  // namespace

extern "C" {

ERSPAN_EXPORT uint32_t ERSPAN_AddArp(const PortObserveCfg *cfg)
{
    MirrorArp rec;
    erspan::ZeroFill(rec);
    if (MIRR_IsMmb() == 0u || cfg->ipType == ERSPAN_IP_TYPE_NONE) {
        return ERSPAN_OK;
    }
    FillRecordFromConfig(*cfg, rec);
    ResolveNewRecord(*cfg, rec);

    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_ADD, &rec, sizeof(rec));
    const uint32_t written = MIRR_DB_WriteMirrMirrorArp(&rec);
    if (written != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(written, "[MIRR][mirr add erspan arp]Write mirror arp to db");
        return written;
    }
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_DelArp(PortObserveCfg *cfg)
{
    MirrorArp rec;
    erspan::ZeroFill(rec);
    if (MIRR_IsMmb() == 0u || cfg->ipType == ERSPAN_IP_TYPE_NONE) {
        return ERSPAN_OK;
    }
    const MirrorKey key = erspan::KeyOfConfig(*cfg);

    const uint32_t read = MIRR_DB_ReadMirrMirrorArp(&key, &rec);
    if (read != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(read, "[MIRR][mirr del erspan arp]Read mirror arp from db");
        return read;
    }
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_DEL, &key, sizeof(key));
    const uint32_t deleted = MIRR_DB_DelMirrMirrorArp(&key);
    if (deleted != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(deleted, "[MIRR][mirr del erspan arp]Del mirror arp from db");
        return deleted;
    }
    /* The caller learns which out interface the observe port was using. */
    cfg->outIfIndex = rec.outIfIndex;
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_WriteMirrorArp(const MirrorArp *rec)
{
    const uint32_t written = MIRR_DB_WriteMirrMirrorArp(rec);
    ERSPAN_REPORT_OUTCOME(
        written, "[MIRR]Set observe port, refresh erspan arp db, ret %u, obindex %u(%s,%d)",
        written, rec->obIndex);
    return written;
}

}  // extern "C"
