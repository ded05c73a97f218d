/*
 * SPDX-License-Identifier: Apache-2.0
 * Route-info query: the mirror core asks for the route info of an ERSPAN
 * observe port when it programs it.
 *
 * The answer is written field by field into the mirror core's RouteInfo: out
 * info from the stored mirror-ARP record, addresses from the configuration,
 * AIB ids from the stored AIB pair. Bytes the query does not own keep the
 * caller's value. The caller's RouteInfo may start at any address: every
 * field goes in by byte copy. A failure is reported at every level it passes and the
 * innermost code comes back unchanged.
 */
#include "erspan_internal.h"

namespace {

/* Only the low halves of the AIB versions reach the hardware. */
uint32_t LowWord(uint64_t value)
{
    return static_cast<uint32_t>(value & 0xFFFFFFFFu);
}

}  // namespace

extern "C" {

ERSPAN_EXPORT uint32_t ERSPAN_GetRouteInfo(const PortObserveCfg *cfg, RouteInfo *out)
{
    if (cfg == nullptr) {
        return ERSPAN_FAIL;
    }
    /* Every ipType but 1 takes the IPv6 branch: callers rely on it. */
    const uint32_t route = (cfg->ipType == ERSPAN_IP_TYPE_V4) ? ERSPAN_GetRouteInfoV4(out, cfg)
                                                              : ERSPAN_GetRouteInfoV6(out, cfg);
    if (route != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(route, "[port observe] get route info failed");
        return route;
    }
    const uint32_t aib = ERSPAN_GetAibId(cfg, out);
    if (aib != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(aib, "[port observe] get aib2 failed");
        return aib;
    }
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_GetRouteInfoV4(RouteInfo *out, const PortObserveCfg *cfg)
{
    const uint32_t ret = ERSPAN_ReadOutInfoFromDb(out, cfg);
    if (ret != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(ret, "[MIRR] Get route info V4 failed");
        return ret;
    }
    ERSPAN_STORE_FIELD(out, RouteInfo, sipV4, cfg->sipV4);
    ERSPAN_STORE_FIELD(out, RouteInfo, dipV4, cfg->dipV4);
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_GetRouteInfoV6(RouteInfo *out, const PortObserveCfg *cfg)
{
    const uint32_t ret = ERSPAN_ReadOutInfoFromDb(out, cfg);
    if (ret != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(ret, "[port observe] get route info V6 failed");
        return ret;
    }
    (void)memcpy_s(erspan::BytesAt(out, offsetof(RouteInfo, dipV6)), sizeof(RouteInfo::dipV6),
                   cfg->dipV6, sizeof(cfg->dipV6));
    (void)memcpy_s(erspan::BytesAt(out, offsetof(RouteInfo, sipV6)), sizeof(RouteInfo::sipV6),
                   cfg->sipV6, sizeof(cfg->sipV6));
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_ReadOutInfoFromDb(RouteInfo *out, const PortObserveCfg *cfg)
{
    MirrorArp rec;
    erspan::ZeroFill(rec);
    const MirrorKey key = erspan::KeyOfConfig(*cfg);
    const uint32_t read = MIRR_DB_ReadMirrMirrorArp(&key, &rec);
    if (read != ERSPAN_OK) {
        ERSPAN_REPORT_ERROR("[MIRR]DB has no arp info!(%s,%d)");
        return read;
    }
    /* A record has route info exactly when it has an out interface. */
    if (rec.outIfIndex == 0u) {
        MIRR_PrintDbg(ERSPAN_LEVEL_ERROR, "DB has no route info, obIndex = %u.", cfg->obIndex);
        return ERSPAN_FAIL;
    }
    ERSPAN_STORE_FIELD(out, RouteInfo, outIfIndex, rec.outIfIndex);
    ERSPAN_STORE_FIELD(out, RouteInfo, nhAttr, rec.nhAttr);
    ERSPAN_STORE_FIELD(out, RouteInfo, vsiIndex, rec.vsiIndex);
    ERSPAN_STORE_FIELD(out, RouteInfo, nhTag, rec.nhTag);
    ERSPAN_STORE_FIELD(out, RouteInfo, isEcmp, rec.isEcmp);
    return ERSPAN_OK;
}

ERSPAN_EXPORT uint32_t ERSPAN_GetAibId(const PortObserveCfg *cfg, RouteInfo *out)
{
    AibRes res;
    erspan::ZeroFill(res);
    const MirrorKey key = erspan::KeyOfConfig(*cfg);
    const uint32_t read = MIRR_DB_ReadMirrAibRes(&key, &res);
    if (read != ERSPAN_OK) {
        ERSPAN_REPORT_CHECK_FAILURE(read, "[get aib2] read from db");
        return read;
    }
    ERSPAN_STORE_FIELD(out, RouteInfo, aib2Id, res.aib2Id);
    ERSPAN_STORE_FIELD(out, RouteInfo, aib2VerLow, LowWord(res.aib2Ver));
    ERSPAN_STORE_FIELD(out, RouteInfo, aib1Id, res.aib1Id);
    ERSPAN_STORE_FIELD(out, RouteInfo, aib1VerLow, LowWord(res.aib1Ver));
    return ERSPAN_OK;
}

}  // extern "C"
