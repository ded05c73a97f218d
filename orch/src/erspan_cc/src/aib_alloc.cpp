/*
 * SPDX-License-Identifier: Apache-2.0
 * AIB allocation on the main board: the aib2/aib1 pair of an ERSPAN observe
 * index, allocated from the L3 service when the port is configured and freed
 * when it is removed, announced to the other boards and stored as its AibRes.
 *
 * Also the pieces the hold and binding of the other boards share: the fixed
 * AIB request and the aib1 capacity rule.
 */
#include "erspan_internal.h"

namespace erspan {

AibRequest MakeAibRequest(uint32_t aibKind)
{
    AibRequest request;
    ZeroFill(request);
    request.aibKind = aibKind;
    request.param1 = 1u;
    request.param2 = 0u;
    request.param3 = 0u;
    request.param4 = 2u;
    return request;
}

AibHandle MakeAibHandle(uint32_t aibId, uint64_t aibVer)
{
    AibHandle handle;
    ZeroFill(handle);
    handle.aibVer = aibVer;
    handle.aibId = aibId;
    return handle;
}

/* Whether aib1 takes part: the capacity answer when it can be had and passes
 * the form's test, else the aib1 flag. The allocation form takes any non-zero
 * capacity; the strict form only 1. Never decided from a stored record. */
bool Aib1TakesPart(Aib1Form form)
{
    uint32_t capacity = 0u;
    if (MIRR_INTF_GetCapacity(0u, &capacity) == ERSPAN_OK) {
        const bool passes = (form == Aib1Form::Allocation) ? (capacity != 0u) : (capacity == 1u);
        if (passes) {
            return true;
        }
    }
    return MIRR_GetAllocAib1ResFlag() == 2u;
}

}  // namespace erspan

namespace {

using erspan::Aib1Form;

/* Frees one AIB of a stored pair. A failure is reported and the deletion goes
 * on: the record must not outlive its observe port. */
void FreeStoredAib(const PortObserveCfg &cfg, uint32_t aibKind, uint32_t aibId, uint64_t aibVer)
{
    const AibRequest request = erspan::MakeAibRequest(aibKind);
    const AibHandle handle = erspan::MakeAibHandle(aibId, aibVer);
    const uint32_t ret = MIRR_L3_FreeAib(ERSPAN_AIB_APP_ID, &request, &handle);
    if (ret == ERSPAN_OK) {
        return;
    }
    const auto version = static_cast<unsigned long long>(aibVer);
    if (aibKind == ERSPAN_AIB_KIND_AIB2) {
        ERSPAN_REPORT_ERROR(
            "[MIRR]Free aib2 failed, ret:%u-obIndex:%u-aib2Id:%u-aib2Ver:%llu!(%s,%d)", ret,
            cfg.obIndex, aibId, version);
    } else {
        ERSPAN_REPORT_ERROR(
            "[MIRR]Free aib1 failed, ret:%u-obIndex:%u-aib1Id:%u-aib1Ver:%llu!(%s,%d)", ret,
            cfg.obIndex, aibId, version);
    }
}

void ReportAllocFailure(const PortObserveCfg &cfg, uint32_t ret)
{
    if (ret == ERSPAN_AIB_RESOURCES_SHORT) {
        ERSPAN_REPORT_ERROR("[MIRR]Add portObserve aib, aib is lack, obIndex:%u!(%s,%d)",
                            cfg.obIndex);
    } else {
        ERSPAN_REPORT_ERROR("[MIRR]Add portObserve aib, alloc aib fail, ret:%u-obIndex:%u!(%s,%d)",
                            ret, cfg.obIndex);
    }
}

}  // namespace

extern "C" {

ERSPAN_EXPORT uint32_t ERSPAN_AllocAibRes(uint8_t obIndex, AibRes *res)
{
    const uint32_t ownerKey = static_cast<uint32_t>(obIndex);
    const AibKey aibKey = erspan::MakeAibKey(ownerKey);

    const AibRequest aib2Request = erspan::MakeAibRequest(ERSPAN_AIB_KIND_AIB2);
    AibHandle aib2Handle;
    erspan::ZeroFill(aib2Handle);
    const uint32_t aib2 = MIRR_L3_AllocAib(ERSPAN_AIB_APP_ID, &aib2Request, &aibKey, &aib2Handle);
    if (aib2 != ERSPAN_OK) {
        return aib2;
    }
    res->obIndex = ownerKey;
    res->aib2Id = aib2Handle.aibId;
    res->aib2Ver = aib2Handle.aibVer;

    if (!erspan::Aib1TakesPart(Aib1Form::Allocation)) {
        return ERSPAN_OK;
    }
    const AibRequest aib1Request = erspan::MakeAibRequest(ERSPAN_AIB_KIND_AIB1);
    AibHandle aib1Handle;
    erspan::ZeroFill(aib1Handle);
    const uint32_t aib1 = MIRR_L3_AllocAib(ERSPAN_AIB_APP_ID, &aib1Request, &aibKey, &aib1Handle);
    if (aib1 != ERSPAN_OK) {
        /* Half a pair is of no use: give aib2 back. */
        (void)MIRR_L3_FreeAib(ERSPAN_AIB_APP_ID, &aib2Request, &aib2Handle);
        return aib1;
    }
    res->aib1Id = aib1Handle.aibId;
    res->aib1Ver = aib1Handle.aibVer;
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_AddAib(const PortObserveCfg *cfg, uint32_t addFlag)
{
    if (MIRR_IsMmb() == 0u) {
        return ERSPAN_OK;
    }
    if (addFlag != 1u || cfg->ipType == ERSPAN_IP_TYPE_NONE) {
        return ERSPAN_OK;
    }
    /* vrId stays 0: the other boards and the stored pair rely on it. */
    AibRes res;
    erspan::ZeroFill(res);
    const uint32_t alloc = ERSPAN_AllocAibRes(static_cast<uint8_t>(cfg->obIndex & 0xFFu), &res);
    if (alloc != ERSPAN_OK) {
        ReportAllocFailure(*cfg, alloc);
        return alloc;
    }
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_AIB_ADD, &res, sizeof(res));
    const uint32_t written = MIRR_DB_WriteMirrAibRes(&res);
    if (written != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(written, "MIRR add portObserve aib, alloc aib");
        return written;
    }
    MIRR_PrintDbg(
        ERSPAN_LEVEL_NOTE,
        "[MIRR]Add aib success, obIndex:%u-aib2:%u-aib2Ver:%llu-aib1:%u-aib1ver:%llu.(%s,%d)",
        cfg->obIndex, res.aib2Id, static_cast<unsigned long long>(res.aib2Ver), res.aib1Id,
        static_cast<unsigned long long>(res.aib1Ver), ERSPAN_MODULE_TAG, ERSPAN_LINE);
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_DelAib(const PortObserveCfg *cfg)
{
    if (MIRR_IsMmb() == 0u) {
        return ERSPAN_OK;
    }
    if (cfg->ipType == ERSPAN_IP_TYPE_NONE) {
        return ERSPAN_OK;
    }
    const MirrorKey key = erspan::KeyOfConfig(*cfg);
    AibRes res;
    erspan::ZeroFill(res);
    const uint32_t read = MIRR_DB_ReadMirrAibRes(&key, &res);
    if (read != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(read, "MIRR del portObserve aib, read from db");
        return read;
    }
    FreeStoredAib(*cfg, ERSPAN_AIB_KIND_AIB2, res.aib2Id, res.aib2Ver);
    if (erspan::Aib1TakesPart(Aib1Form::Strict)) {
        FreeStoredAib(*cfg, ERSPAN_AIB_KIND_AIB1, res.aib1Id, res.aib1Ver);
    }
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_AIB_DEL, &res, sizeof(res));
    const uint32_t deleted = MIRR_DB_DelMirrAibRes(&key);
    if (deleted != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(deleted, "MIRR del portObserve aib, delete from db");
        return deleted;
    }
    return ERSPAN_OK;
}

}  // extern "C"
