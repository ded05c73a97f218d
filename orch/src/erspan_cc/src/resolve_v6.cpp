/*
 * SPDX-License-Identifier: Apache-2.0
 * IPv6 next-hop resolution, the twin of the IPv4 path through the ND table.
 * Runs when a record is created and on every refresh.
 *
 * Addresses travel to the L3 service in key form: four 32-bit words, each in
 * host order. Where the IPv4 path binds an ARP entry and hands a miss over,
 * this path looks an ND entry up, accepts it only when it is flagged usable,
 * and otherwise asks the L3 service to learn the neighbour (an ND miss),
 * except for next hops of the kind that must never trigger one. There is no
 * fake-entry and no link check here.
 */
#include "resolve_common.h"

namespace {

using erspan::LookUpVsi;
using erspan::NeighbourFitsConfig;

/* Network to host order of one 32-bit word, independent of the host's order. */
ERSPAN_INLINE uint32_t NetworkWordToHost(uint32_t word)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&word);
    return (static_cast<uint32_t>(bytes[0]) << 24u) | (static_cast<uint32_t>(bytes[1]) << 16u) |
           (static_cast<uint32_t>(bytes[2]) << 8u) | static_cast<uint32_t>(bytes[3]);
}

/* Key form of a network-order address, in place. */
ERSPAN_INLINE void ToKeyForm(uint32_t words[4])
{
    for (uint32_t i = 0u; i < 4u; ++i) {
        words[i] = NetworkWordToHost(words[i]);
    }
}

ERSPAN_INLINE bool NdEntryUsable(uint32_t lookup, const ArpEntry &entry)
{
    return lookup == ERSPAN_OK && (entry.ndFlags & ERSPAN_ND_FLAG_USABLE) != 0u;
}

ERSPAN_INLINE void RequestNdMiss(const PortObserveCfg &cfg, const ArpEntry &entry,
                                 const NhpItemV6 &item, NdMissData &missData)
{
    if (item.nhKind == ERSPAN_NH_KIND_NO_ND_MISS) {
        return;
    }
    ERSPAN_SetNdMissData(&cfg, entry.ipAddr, item.ifIndex, &missData);
    (void)MIRR_L3_TriggerNdMiss(&missData, 0u);
}

/* One candidate; true when accepted and copied into rec. The entry and the
 * miss request are shared across candidates and never cleared between them. */
ERSPAN_INLINE bool TryNdCandidate(MirrorArp &rec, const PortObserveCfg &cfg, const NhpItemV6 &item,
                                  bool direct, ArpEntry &entry, NdMissData &missData, uint32_t &vsi)
{
    entry.ifIndex = item.ifIndex;
    if (!direct) {
        if (item.valid != 1u) {
            return false;
        }
        (void)memcpy_s(entry.ipAddr, sizeof(entry.ipAddr), item.nhIp, sizeof(item.nhIp));
    }
    if (MIRR_IFM_IsIfIndexSupportByErspan(item.ifIndex) == 0u) {
        return false;
    }
    const uint32_t lookup = MIRR_L3_GetNdByKey(&entry);
    if (!NdEntryUsable(lookup, entry)) {
        RequestNdMiss(cfg, entry, item, missData);
        return false;
    }
    if (!NeighbourFitsConfig(cfg, entry) || !LookUpVsi(item.ifIndex, &vsi)) {
        return false;
    }
    ERSPAN_SetMirrorArpDataByNd(&entry, vsi, &rec);
    return true;
}

/* The ND search; the exported entry point and the resolution share it. */
ERSPAN_INLINE uint32_t SearchNd(MirrorArp *rec, const PortObserveCfg *cfg, const NhpItemV6 *items,
                                uint32_t count, uint32_t routeFlags)
{
    ArpEntry entry;
    NdMissData missData;
    erspan::ZeroFill(entry);
    erspan::ZeroFill(missData);
    uint32_t vsi = 0u;
    ERSPAN_SetNdEntryKey(cfg, &entry);
    ToKeyForm(entry.ipAddr);
    if (count == 0u) {
        return ERSPAN_FAIL;
    }
    const bool direct = erspan::RouteIsDirect(routeFlags);
    for (uint32_t i = 0u; i < count; ++i) {
        if (TryNdCandidate(*rec, *cfg, items[i], direct, entry, missData, vsi)) {
            return ERSPAN_OK;
        }
    }
    return ERSPAN_FAIL;
}

struct NdFamily {
    using Item = NhpItemV6;

    ERSPAN_INLINE static uint32_t LookUpRoute(const PortObserveCfg &cfg, NhpItemV6 *items,
                                              uint32_t *routeFlags)
    {
        RouteKeyV6 key;
        erspan::ZeroFill(key);
        key.vrId = static_cast<uint32_t>(cfg.vrId);
        key.vrfIndex = cfg.vrfIndex;
        (void)memcpy_s(key.dipV6, sizeof(key.dipV6), cfg.dipV6, sizeof(cfg.dipV6));
        ToKeyForm(key.dipV6);
        return MIRR_L3_GetAllNhpItemV6(&key, items, ERSPAN_NHP_ITEM_CAPACITY, routeFlags);
    }

    ERSPAN_INLINE static uint32_t Search(MirrorArp *rec, const PortObserveCfg *cfg,
                                         const NhpItemV6 *items, uint32_t count,
                                         uint32_t routeFlags)
    {
        return SearchNd(rec, cfg, items, count, routeFlags);
    }

    static void NoteUnknownRouteCount()
    {
        ERSPAN_REPORT_NOTE("[MIRR]Erspan mirror unknown V6 routeflag!(%s,%d)");
    }

    static void ReportNotResolved(uint32_t result)
    {
        ERSPAN_REPORT_CHECK_FAILURE(result, "[MIRR] Erspan mirror get V6 out port.");
    }

    static void NoteEcmp() { ERSPAN_REPORT_NOTE("[MIRR]Erspan mirror for V6 is Ecmp!(%s,%d)"); }
};

}  // namespace

extern "C" {

ERSPAN_EXPORT uint32_t ERSPAN_GetOutPortV6(MirrorArp *rec, const PortObserveCfg *cfg)
{
    return erspan::ResolveOutPort<NdFamily>(*rec, *cfg);
}

ERSPAN_EXPORT uint32_t ERSPAN_GetOutPortByNd(MirrorArp *rec, const PortObserveCfg *cfg,
                                             const NhpItemV6 *items, uint32_t count,
                                             uint32_t routeFlags)
{
    return SearchNd(rec, cfg, items, count, routeFlags);
}

ERSPAN_EXPORT void ERSPAN_SetNdEntryKey(const PortObserveCfg *cfg, ArpEntry *entry)
{
    entry->family = ERSPAN_ARP_FAMILY_ND;
    entry->vrId = static_cast<uint32_t>(cfg->vrId);
    entry->vrfIndex = cfg->vrfIndex;
    /* As stored, in network order: the search converts it to key form. */
    (void)memcpy_s(entry->ipAddr, sizeof(entry->ipAddr), cfg->dipV6, sizeof(cfg->dipV6));
}

ERSPAN_EXPORT void ERSPAN_SetNdMissData(const PortObserveCfg *cfg, const uint32_t addr[4],
                                        uint32_t ifIndex, NdMissData *data)
{
    data->vrId = static_cast<uint32_t>(cfg->vrId);
    data->vrfIndex = cfg->vrfIndex;
    (void)memcpy_s(data->ipAddr, sizeof(data->ipAddr), addr, sizeof(data->ipAddr));
    data->ifIndex = ifIndex;
}

ERSPAN_EXPORT void ERSPAN_SetMirrorArpDataByNd(const ArpEntry *entry, uint32_t vsiIndex,
                                               MirrorArp *rec)
{
    rec->vsiIndex = vsiIndex;
    rec->nhAttr = entry->attr;
    rec->outIfIndex = entry->outIfIndex;
    rec->nhTag = static_cast<uint32_t>(entry->tag);
    rec->nhIfIndex = entry->ifIndex;
    (void)memcpy_s(rec->nhIpV6, sizeof(rec->nhIpV6), entry->ipAddr, sizeof(entry->ipAddr));
    (void)memcpy_s(rec->nhMac, sizeof(rec->nhMac), entry->mac, sizeof(entry->mac));
}

ERSPAN_EXPORT void ERSPAN_Ipv6AddressNtohl(uint32_t words[4])
{
    ToKeyForm(words);
}

}  // extern "C"
