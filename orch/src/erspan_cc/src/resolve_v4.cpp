/*
 * SPDX-License-Identifier: Apache-2.0
 * IPv4 next-hop resolution: from the destination of an observe configuration
 * to the out info of a mirror-ARP record, through the route table and the ARP
 * table. Runs when a record is created and on every refresh.
 *
 * The next hops are tried in the order the L3 service returned them; the
 * first that binds a real ARP entry on a port that is up, on the required out
 * interface if any, with a VSI, wins. A failed bind hands the miss to the L3
 * service so that it learns the neighbour for a later refresh.
 */
#include "resolve_common.h"

namespace {

using erspan::LookUpVsi;
using erspan::NeighbourFitsConfig;

/* One candidate; true when accepted and copied into rec. The entry is shared
 * across candidates: it keeps what earlier candidates left in it. */
ERSPAN_INLINE bool TryArpCandidate(MirrorArp &rec, const PortObserveCfg &cfg, const NhpItem &item,
                                   bool direct, ArpEntry &entry, uint32_t &vsi)
{
    /* On a direct route the destination itself is the neighbour, whatever the
     * item says about its own validity. */
    if (!direct) {
        if (item.valid != 1u) {
            return false;
        }
        entry.ipAddr[0] = item.nhIp;
    }
    if (MIRR_IFM_IsIfIndexSupportByErspan(item.ifIndex) == 0u) {
        return false;
    }
    entry.ifIndex = item.ifIndex;
    (void)MIRR_L3_StopArpMiss(cfg.obIndex);
    if (MIRR_L3_BindArp(&entry) != ERSPAN_OK) {
        (void)MIRR_L3_SaveArpMissData(cfg.obIndex, &entry);
        return false;
    }
    if (entry.arpType == ERSPAN_ARP_TYPE_FAKE) {
        ERSPAN_REPORT_NOTE("[MIRR]Erspan mirror fake arp, vrid:%u-vrf:%u-ip:%#x!(%s,%d)",
                           entry.vrId, entry.vrfIndex, cfg.dipV4);
        return false;
    }
    if (MIRR_IFM_IsIfIndexLinkUp(entry.outIfIndex) == 0u) {
        ERSPAN_REPORT_NOTE("[MIRR]Erspan mirrorid:%u, out if:%u not up, dip:%#x.(%s,%d)",
                           cfg.obIndex, entry.outIfIndex, cfg.dipV4);
        return false;
    }
    if (!NeighbourFitsConfig(cfg, entry) || !LookUpVsi(item.ifIndex, &vsi)) {
        return false;
    }
    ERSPAN_SetMirrorArpDataByArp(&entry, vsi, &rec);
    return true;
}

/* The ARP search; the exported entry point and the resolution share it. */
ERSPAN_INLINE uint32_t SearchArp(MirrorArp *rec, const PortObserveCfg *cfg, const NhpItem *items,
                                 uint32_t count, uint32_t routeFlags)
{
    ArpEntry entry;
    erspan::ZeroFill(entry);
    uint32_t vsi = 0u;
    ERSPAN_SetArpEntryKey(cfg, &entry);
    if (count == 0u) {
        return ERSPAN_FAIL;
    }
    const bool direct = erspan::RouteIsDirect(routeFlags);
    for (uint32_t i = 0u; i < count; ++i) {
        if (TryArpCandidate(*rec, *cfg, items[i], direct, entry, vsi)) {
            return ERSPAN_OK;
        }
    }
    return ERSPAN_FAIL;
}

struct ArpFamily {
    using Item = NhpItem;

    ERSPAN_INLINE static uint32_t LookUpRoute(const PortObserveCfg &cfg, NhpItem *items,
                                              uint32_t *routeFlags)
    {
        RouteKey key;
        erspan::ZeroFill(key);
        key.vrId = static_cast<uint32_t>(cfg.vrId);
        key.vrfIndex = cfg.vrfIndex;
        key.dipV4 = cfg.dipV4;
        return MIRR_L3_GetAllNhpItem(&key, items, ERSPAN_NHP_ITEM_CAPACITY, routeFlags);
    }

    ERSPAN_INLINE static uint32_t Search(MirrorArp *rec, const PortObserveCfg *cfg,
                                         const NhpItem *items, uint32_t count, uint32_t routeFlags)
    {
        return SearchArp(rec, cfg, items, count, routeFlags);
    }

    static void NoteUnknownRouteCount()
    {
        ERSPAN_REPORT_NOTE("[MIRR]Erspan mirror unknown routeflag!(%s,%d)");
    }

    static void ReportNotResolved(uint32_t result)
    {
        ERSPAN_REPORT_CHECK_FAILURE(result, "[MIRR] Erspan mirror get out port.");
    }

    static void NoteEcmp() { ERSPAN_REPORT_NOTE("[MIRR]Erspan mirror for V4 is Ecmp!(%s,%d)"); }
};

}  // namespace

extern "C" {

ERSPAN_EXPORT uint32_t ERSPAN_GetOutPort(MirrorArp *rec, const PortObserveCfg *cfg)
{
    return erspan::ResolveOutPort<ArpFamily>(*rec, *cfg);
}

ERSPAN_EXPORT uint32_t ERSPAN_GetOutPortByArp(MirrorArp *rec, const PortObserveCfg *cfg,
                                              const NhpItem *items, uint32_t count,
                                              uint32_t routeFlags)
{
    return SearchArp(rec, cfg, items, count, routeFlags);
}

ERSPAN_EXPORT void ERSPAN_SetArpEntryKey(const PortObserveCfg *cfg, ArpEntry *entry)
{
    entry->family = ERSPAN_ARP_FAMILY_ARP;
    entry->ipAddr[0] = cfg->dipV4;
    entry->vrId = static_cast<uint32_t>(cfg->vrId);
    entry->vrfIndex = cfg->vrfIndex;
}

ERSPAN_EXPORT void ERSPAN_SetMirrorArpDataByArp(const ArpEntry *entry, uint32_t vsiIndex,
                                                MirrorArp *rec)
{
    rec->vsiIndex = vsiIndex;
    rec->outIfIndex = entry->outIfIndex;
    rec->nhAttr = entry->attr;
    rec->nhTag = static_cast<uint32_t>(entry->tag);
    rec->nhIpV4 = entry->ipAddr[0];
    rec->nhIfIndex = entry->ifIndex;
    (void)memcpy_s(rec->nhMac, sizeof(rec->nhMac), entry->mac, sizeof(entry->mac));
}

ERSPAN_EXPORT void ERSPAN_SetArpMissData(uint32_t first, uint32_t second, uint32_t third,
                                         ArpMissData *data)
{
    /* The caller's buffer may start at any address. */
    ERSPAN_STORE_FIELD(data, ArpMissData, first, first);
    ERSPAN_STORE_FIELD(data, ArpMissData, second, second);
    ERSPAN_STORE_FIELD(data, ArpMissData, cleared, 0u);
    ERSPAN_STORE_FIELD(data, ArpMissData, third, third);
}

}  // extern "C"
