/*
 * SPDX-License-Identifier: Apache-2.0
 * Next-hop resolution, IPv4 and IPv6: ERSPAN_GetOutPort, ERSPAN_GetOutPortV6
 * and the candidate searches ERSPAN_GetOutPortByArp / ERSPAN_GetOutPortByNd
 * called directly with fuzzed next hops.
 *
 * Input: a selector byte, the caller's MirrorArp and PortObserveCfg, then
 * (for the searches) a count, route flags and the items; the rest answers the
 * services. A failed resolution leaves the record byte for byte as it was; a
 * successful one writes only the out-info fields of its family.
 */
#include <stdlib.h>

#include "fuzz_harness.h"

namespace {

using fuzz::Span;

/* Fields a successful IPv4 resolution may write. */
constexpr Span kV4Owned[] = {
    {offsetof(MirrorArp, isDirect), 4},  {offsetof(MirrorArp, outIfIndex), 4},
    {offsetof(MirrorArp, nhAttr), 4},    {offsetof(MirrorArp, isResolved), 4},
    {offsetof(MirrorArp, vsiIndex), 4},  {offsetof(MirrorArp, nhTag), 4},
    {offsetof(MirrorArp, nhIfIndex), 4}, {offsetof(MirrorArp, nhIpV4), 4},
    {offsetof(MirrorArp, isEcmp), 4},    {offsetof(MirrorArp, nhMac), 6},
};
constexpr Span kV6Owned[] = {
    {offsetof(MirrorArp, isDirect), 4},  {offsetof(MirrorArp, outIfIndex), 4},
    {offsetof(MirrorArp, nhAttr), 4},    {offsetof(MirrorArp, isResolved), 4},
    {offsetof(MirrorArp, vsiIndex), 4},  {offsetof(MirrorArp, nhTag), 4},
    {offsetof(MirrorArp, nhIfIndex), 4}, {offsetof(MirrorArp, nhIpV6), 16},
    {offsetof(MirrorArp, isEcmp), 4},    {offsetof(MirrorArp, nhMac), 6},
};
/* The searches copy the neighbour data only; the flags are the caller's. */
constexpr Span kV4SearchOwned[] = {
    {offsetof(MirrorArp, outIfIndex), 4}, {offsetof(MirrorArp, nhAttr), 4},
    {offsetof(MirrorArp, vsiIndex), 4},   {offsetof(MirrorArp, nhTag), 4},
    {offsetof(MirrorArp, nhIfIndex), 4},  {offsetof(MirrorArp, nhIpV4), 4},
    {offsetof(MirrorArp, nhMac), 6},
};
constexpr Span kV6SearchOwned[] = {
    {offsetof(MirrorArp, outIfIndex), 4}, {offsetof(MirrorArp, nhAttr), 4},
    {offsetof(MirrorArp, vsiIndex), 4},   {offsetof(MirrorArp, nhTag), 4},
    {offsetof(MirrorArp, nhIfIndex), 4},  {offsetof(MirrorArp, nhIpV6), 16},
    {offsetof(MirrorArp, nhMac), 6},
};

template <size_t N>
void CheckOutcome(uint32_t result, const MirrorArp &before, const MirrorArp &after,
                  const Span (&owned)[N])
{
    FUZZ_CHECK(result == 0u || result == 1u);
    if (result != 0u) {
        FUZZ_CHECK(fuzz::Same(before, after));
        return;
    }
    FUZZ_CHECK(fuzz::SameOutside(before, after, owned, N));
}

void CheckResolved(const MirrorArp &rec)
{
    FUZZ_CHECK(rec.isResolved == 1u);
    FUZZ_CHECK(rec.isDirect == 0u || rec.isDirect == 1u);
}

template <typename Item, typename Search, size_t N>
void RunSearch(MirrorArp &rec, const PortObserveCfg &cfg, Search search, const Span (&owned)[N])
{
    const uint32_t count = fuzz::In().U8() % (ERSPAN_NHP_ITEM_CAPACITY + 1u);
    const uint32_t flags = fuzz::In().U32();
    /* Exactly count items, so that a read past them is caught. */
    auto *items = static_cast<Item *>(malloc(count == 0u ? 1u : count * sizeof(Item)));
    FUZZ_CHECK(items != nullptr);
    fuzz::In().Bytes(items, count * sizeof(Item));
    const MirrorArp before = rec;
    const PortObserveCfg cfgBefore = cfg;
    const uint32_t result = search(&rec, &cfg, items, count, flags);
    fuzz::CheckAfterCall();
    CheckOutcome(result, before, rec, owned);
    FUZZ_CHECK(fuzz::Same(cfgBefore, cfg));
    if (count == 0u) {
        FUZZ_CHECK(result == 1u);
        FUZZ_CHECK(fuzz::CallCount(fuzz::kL3Bind) == 0u);
    }
    free(items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::BeginInput(data, size);
    const uint8_t selector = fuzz::In().U8();
    MirrorArp rec = fuzz::ReadRecord<MirrorArp>();
    const PortObserveCfg cfg = fuzz::ReadRecord<PortObserveCfg>();
    const MirrorArp before = rec;
    const PortObserveCfg cfgBefore = cfg;

    switch (selector % 4u) {
        case 0: {
            const uint32_t result = ERSPAN_GetOutPort(&rec, &cfg);
            fuzz::CheckAfterCall();
            CheckOutcome(result, before, rec, kV4Owned);
            if (result == 0u) {
                CheckResolved(rec);
            }
            break;
        }
        case 1: {
            const uint32_t result = ERSPAN_GetOutPortV6(&rec, &cfg);
            fuzz::CheckAfterCall();
            CheckOutcome(result, before, rec, kV6Owned);
            if (result == 0u) {
                CheckResolved(rec);
            }
            break;
        }
        case 2:
            RunSearch<NhpItem>(rec, cfg, ERSPAN_GetOutPortByArp, kV4SearchOwned);
            break;
        default:
            RunSearch<NhpItemV6>(rec, cfg, ERSPAN_GetOutPortByNd, kV6SearchOwned);
            break;
    }
    FUZZ_CHECK(fuzz::Same(cfgBefore, cfg));
    return 0;
}
