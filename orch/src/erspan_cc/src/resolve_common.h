/*
 * SPDX-License-Identifier: Apache-2.0
 * The shape that the IPv4 (ARP) and IPv6 (ND) resolutions share: one route
 * lookup into a next-hop buffer borrowed from the mirror memory, the count
 * test, the candidate search, the result and its report, and the ECMP rule.
 *
 * A family supplies its item type, its route lookup, its search and its
 * reports (each family speaks its own messages); everything else is here once.
 */
#ifndef ERSPAN_RESOLVE_COMMON_H
#define ERSPAN_RESOLVE_COMMON_H

#include "erspan_internal.h"

namespace erspan {

/* The lookup reports how many next hops it wrote; 0 is a route without next
 * hops and anything above the buffer's capacity cannot be trusted. */
inline bool RouteCountUsable(uint32_t count)
{
    return count >= 1u && count <= ERSPAN_NHP_ITEM_CAPACITY;
}

inline bool RouteIsDirect(uint32_t routeFlags)
{
    return (routeFlags & ERSPAN_ROUTE_FLAG_DIRECT) != 0u;
}

/* ECMP marking needs several next hops (usable or not), no required out
 * interface, no inhibit, and the configuration's ECMP mark exactly 1. */
inline bool EcmpRuleApplies(uint32_t count, const PortObserveCfg &cfg)
{
    return count >= 2u && cfg.outIfIndex == 0u && cfg.ecmpInhibit == 0u && cfg.ecmpMark == 1u;
}

/* Whether a found neighbour entry suits the configuration: a required out
 * interface pins the observe port to one port. The VSI look-up that follows
 * it in both families is LookUpVsi. */
ERSPAN_INLINE bool NeighbourFitsConfig(const PortObserveCfg &cfg, const ArpEntry &entry)
{
    return cfg.outIfIndex == 0u || cfg.outIfIndex == entry.outIfIndex;
}

/* The VSI of the next hop's L3 interface; a failed look-up is reported.
 * On true, *vsi holds the VSI index. */
ERSPAN_INLINE bool LookUpVsi(uint32_t nhIfIndex, uint32_t *vsi)
{
    const uint32_t ret = MIRR_L3_GetVsiIndex(nhIfIndex, vsi);
    if (ret != ERSPAN_OK) {
        ERSPAN_REPORT_ERROR("[MIRR]Get vsi index failed ret %u, ifindex %u(%s,%d)", ret, nhIfIndex);
        return false;
    }
    return true;
}

template <typename Family>
ERSPAN_INLINE uint32_t ResolveOutPort(MirrorArp &rec, const PortObserveCfg &cfg)
{
    using Item = typename Family::Item;
    constexpr uint32_t bufferSize = static_cast<uint32_t>(sizeof(Item)) * ERSPAN_NHP_ITEM_CAPACITY;

    void *buffer = ERSPAN_MEM_ALLOC(bufferSize);
    if (buffer == nullptr) {
        return ERSPAN_FAIL;
    }
    (void)memset_s(buffer, bufferSize, 0, bufferSize);
    Item *items = static_cast<Item *>(buffer);

    uint32_t routeFlags = 0u;
    const uint32_t count = Family::LookUpRoute(cfg, items, &routeFlags);
    if (!RouteCountUsable(count)) {
        Family::NoteUnknownRouteCount();
        ERSPAN_MEM_FREE(buffer);
        return ERSPAN_FAIL;
    }

    const uint32_t result = Family::Search(&rec, &cfg, items, count, routeFlags);
    ERSPAN_MEM_FREE(buffer);
    if (result != ERSPAN_OK) {
        Family::ReportNotResolved(result);
        return result;
    }

    rec.isResolved = 1u;
    rec.isDirect = RouteIsDirect(routeFlags) ? 1u : 0u;
    if (EcmpRuleApplies(count, cfg)) {
        rec.isEcmp = 1u;
        Family::NoteEcmp();
    }
    return ERSPAN_OK;
}

}  // namespace erspan

#endif /* ERSPAN_RESOLVE_COMMON_H */
