/*
 * SPDX-License-Identifier: Apache-2.0
 * Observe-port re-programming of a changed mirror-ARP record.
 *
 * The observe ports that send mirror copies along the old path are taken
 * down (the non-dynamic one when observe resources are not allocated
 * dynamically, and every dynamic resource serving the observe index), the new
 * record is stored, and the ports are added again along the new path. After a
 * failed write the ports stay removed: a later refresh of the same record adds
 * them back.
 */
#include "erspan_internal.h"

namespace {

/* obBitmap can only represent observe indexes 0 to 31; a larger index is
 * served by no entry (and must never become a shift of 32 or more). */
bool ServesObserveIndex(const DynResource &entry, uint32_t obIndex)
{
    if (obIndex >= 32u) {
        return false;
    }
    return (entry.obBitmap & (1u << obIndex)) != 0u;
}

/* Working state of one re-programming: the removal buffers are zero-filled
 * once and reused for every removal of the call. */
struct Removal {
    PortObserveCfg cfg;
    ObservDelKey key;
    ObservDelInfo obsInfo;
    PortDelInfo portInfo;
};

void RemoveObservePort(Removal &work, uint32_t mirrorId, uint32_t resIndex, uint32_t isDyn)
{
    work.key.mirrorId = mirrorId;
    work.key.resIndex = resIndex;
    (void)MIRR_GetObservInfoForDel(&work.cfg, &work.key, isDyn, &work.obsInfo, &work.portInfo);
    (void)MIRR_INTF_DelObserPort(&work.obsInfo, &work.portInfo);
    (void)MIRR_ProcessObserveForMcid(mirrorId, work.obsInfo.mcid, 0u);
}

void RemoveDynamicPorts(Removal &work, const DynResource *list, uint32_t count)
{
    if (list == nullptr) {
        return;
    }
    for (uint32_t i = 0u; i < count; ++i) {
        const DynResource &entry = list[i];
        if (entry.resType == ERSPAN_DYN_RES_TYPE_SKIPPED ||
            !ServesObserveIndex(entry, work.cfg.obIndex)) {
            continue;
        }
        RemoveObservePort(work, entry.mirrorId, entry.resIndex, 1u);
    }
}

}  // namespace

extern "C" {

ERSPAN_EXPORT uint32_t ERSPAN_RefreshErspanOb(const MirrorArp *rec)
{
    Removal work;
    erspan::ZeroFill(work);
    DynResource *list = nullptr;
    uint32_t count = 0u;
    /* Stays 0 where no lookup sets it: in dynamic mode, or a lookup that fails
     * without writing it. */
    uint32_t mirrorId = 0u;

    /* The configuration of an observe index lives under word 0 = 0. */
    const MirrorKey cfgKey = erspan::MakeKey(0u, rec->obIndex);
    const uint32_t read = MIRR_DB_ReadMirrPortObserveCfg(&cfgKey, &work.cfg);
    if (read != ERSPAN_OK) {
        ERSPAN_REPORT_ERROR("[MIRR]Get observe port db data failed, ret %u obindex %u!(%s,%d)",
                            read, rec->obIndex);
        return ERSPAN_FAIL;
    }

    const uint32_t dynRead = MIRR_DB_ReadDynResourceAll(&list, &count);
    ERSPAN_REPORT_NOTE("[MIRR]Erspan read DynResource, ret %u, dynObCnt %u.(%s,%d)", dynRead,
                       count);

    if (MIRR_IsNeedDynAllocRes() != 1u) {
        (void)MIRR_GetMirrIdByObIndexAndType(0u, rec->obIndex, &mirrorId);
        RemoveObservePort(work, mirrorId, 0u, 0u);
    }
    RemoveDynamicPorts(work, list, count);

    const uint32_t written = MIRR_DB_WriteMirrMirrorArp(rec);
    if (written != ERSPAN_OK) {
        ERSPAN_REPORT_ERROR("[MIRR]Write mirror arp failed, ret %u, obindex %u!(%s,%d)", written,
                            rec->obIndex);
        if (list != nullptr) {
            ERSPAN_MEM_FREE(list);
        }
        return written;
    }

    (void)MIRR_AddNonDynObservPort(&work.cfg, mirrorId);
    (void)MIRR_AddDynObservPort(work.cfg.obIndex, list, count);
    if (list != nullptr) {
        ERSPAN_MEM_FREE(list);
    }
    return ERSPAN_OK;
}

}  // extern "C"
