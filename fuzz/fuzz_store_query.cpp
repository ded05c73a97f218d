/*
 * SPDX-License-Identifier: Apache-2.0
 * Mirror-ARP store and route-info query: ERSPAN_AddArp, ERSPAN_DelArp,
 * ERSPAN_WriteMirrorArp, ERSPAN_GetRouteInfo and its steps.
 *
 * Input: a selector byte, a PortObserveCfg and a MirrorArp, then the service
 * answers. The RouteInfo handed to the query is filled with a pattern first:
 * bytes the query does not own must keep it, and a query that fails before
 * the AibRes read leaves the whole record untouched.
 */
#include "fuzz_harness.h"

namespace {

using fuzz::Span;

// Each entry is a byte offset and a length in bytes. These five fields are what the out-info read
// may change, and both family tables below repeat them before adding addresses.
constexpr Span kOutInfo[] = {
    {offsetof(RouteInfo, outIfIndex), 4}, {offsetof(RouteInfo, nhTag), 4},
    {offsetof(RouteInfo, vsiIndex), 4},   {offsetof(RouteInfo, isEcmp), 4},
    {offsetof(RouteInfo, nhAttr), 4},
};
// The last span runs 8 bytes from sipV4, so whatever lies in that range counts as writable, not
// just a single 4-byte address.
constexpr Span kV4Query[] = {
    {offsetof(RouteInfo, outIfIndex), 4}, {offsetof(RouteInfo, nhTag), 4},
    {offsetof(RouteInfo, vsiIndex), 4},   {offsetof(RouteInfo, isEcmp), 4},
    {offsetof(RouteInfo, nhAttr), 4},     {offsetof(RouteInfo, sipV4), 8},
};
constexpr Span kV6Query[] = {
    {offsetof(RouteInfo, outIfIndex), 4}, {offsetof(RouteInfo, nhTag), 4},
    {offsetof(RouteInfo, vsiIndex), 4},   {offsetof(RouteInfo, isEcmp), 4},
    {offsetof(RouteInfo, nhAttr), 4},     {offsetof(RouteInfo, sipV6), 32},
};
constexpr Span kAibIds[] = {
    {offsetof(RouteInfo, aib2Id), 8},
    {offsetof(RouteInfo, aib1Id), 8},
};
// The union of kV4Query and kAibIds, for the full query that runs both steps. A field added to
// either table has to be added here too, or RunGetRouteInfo rejects a write that the single step
// is allowed.
constexpr Span kV4Answer[] = {
    {offsetof(RouteInfo, outIfIndex), 4}, {offsetof(RouteInfo, nhTag), 4},
    {offsetof(RouteInfo, vsiIndex), 4},   {offsetof(RouteInfo, isEcmp), 4},
    {offsetof(RouteInfo, nhAttr), 4},     {offsetof(RouteInfo, sipV4), 8},
    {offsetof(RouteInfo, aib2Id), 8},     {offsetof(RouteInfo, aib1Id), 8},
};
constexpr Span kV6Answer[] = {
    {offsetof(RouteInfo, outIfIndex), 4}, {offsetof(RouteInfo, nhTag), 4},
    {offsetof(RouteInfo, vsiIndex), 4},   {offsetof(RouteInfo, isEcmp), 4},
    {offsetof(RouteInfo, nhAttr), 4},     {offsetof(RouteInfo, sipV6), 32},
    {offsetof(RouteInfo, aib2Id), 8},     {offsetof(RouteInfo, aib1Id), 8},
};

// Fills every byte, padding included, so that a stray write shows up wherever it lands. The sum is
// cut to 8 bits: with seed 0 the bytes run 11, 48, 85, and byte 7 is 270 - 256 = 14. As 37 is odd,
// no value repeats within 256 bytes.
RouteInfo Patterned(uint8_t seed)
{
    RouteInfo out;
    auto *bytes = reinterpret_cast<unsigned char *>(&out);
    for (size_t i = 0; i < sizeof(out); ++i) {
        bytes[i] = static_cast<unsigned char>(seed + i * 37u + 11u);
    }
    return out;
}

/* A step of the query: on failure nothing written, on success only its fields. */
template <size_t N>
void CheckQueryStep(uint32_t result, const RouteInfo &before, const RouteInfo &after,
                    const Span (&owned)[N], uint32_t services, bool readsOutInfo)
{
    /* Only the out-info read has a failure of its own: a record without an
     * out interface. */
    FUZZ_CHECK(fuzz::ResultAllowed(result, readsOutInfo, services));
    if (result != 0u) {
        FUZZ_CHECK(fuzz::Same(before, after));
    } else {
        FUZZ_CHECK(fuzz::SameOutside(before, after, owned, N));
        // The pattern may already hold a non-zero interface, so this check catches a success that
        // stored zero, not one that stored nothing.
        FUZZ_CHECK(!readsOutInfo || after.outIfIndex != 0u);
    }
}

void RunGetRouteInfo(const PortObserveCfg &cfg, bool nullCfg, uint8_t seed)
{
    const RouteInfo before = Patterned(seed);
    RouteInfo out = before;
    const uint32_t result = ERSPAN_GetRouteInfo(nullCfg ? nullptr : &cfg, &out);
    fuzz::CheckAfterCall();
    // The query may fail on its own account or pass on a code from either of the two reads, so
    // both services are in the mask.
    FUZZ_CHECK(fuzz::ResultAllowed(result, true, fuzz::kDbReadArp | fuzz::kDbReadAib));
    if (nullCfg) {
        FUZZ_CHECK(result == 1u && fuzz::Same(before, out));
        FUZZ_CHECK(fuzz::CallCount(fuzz::kDbReadArp) == 0u);
        return;
    }
    // Any type other than V4, ERSPAN_IP_TYPE_NONE included, is held to the V6 set of fields.
    const bool v4 = cfg.ipType == ERSPAN_IP_TYPE_V4;
    if (v4) {
        FUZZ_CHECK(fuzz::SameOutside(before, out, kV4Answer, sizeof(kV4Answer) / sizeof(Span)));
    } else {
        FUZZ_CHECK(fuzz::SameOutside(before, out, kV6Answer, sizeof(kV6Answer) / sizeof(Span)));
    }
    // The call count tells how far a failed query got. Once the AibRes read has been made, the
    // route fields may already be filled in, so a later failure is held only to the span check
    // above.
    if (result != 0u && fuzz::CallCount(fuzz::kDbReadAib) == 0u) {
        FUZZ_CHECK(fuzz::Same(before, out));
    }
    if (result == 0u) {
        FUZZ_CHECK(out.outIfIndex != 0u);
    }
}

bool AllZero(const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0u) {
            return false;
        }
    }
    return true;
}

/* The record an add announces and stores: built zero-filled from the
 * configuration, the resolution fields only from a successful resolution. */
void CheckAddedRecord(const PortObserveCfg &cfg)
{
    // The books keep the last record of each kind, so this is meaningful only after a write in the
    // current call. The caller makes sure of that by checking for exactly one.
    const MirrorArp &rec = fuzz::Books().writtenArp;
    FUZZ_CHECK(fuzz::Same(rec, fuzz::Books().syncedArp));
    FUZZ_CHECK(rec.vrId == static_cast<uint32_t>(cfg.vrId) && rec.obIndex == cfg.obIndex);
    // The configured interface goes to cfgOutIfIndex. The record's own outIfIndex is a resolution
    // result and is checked with the unresolved case below.
    FUZZ_CHECK(rec.cfgOutIfIndex == cfg.outIfIndex && rec.cfgTag == cfg.cfgTag);
    FUZZ_CHECK(rec.ipType == cfg.ipType && rec.reserved1 == 0u);
    FUZZ_CHECK(AllZero(rec.reserved40, sizeof(rec.reserved40)));
    FUZZ_CHECK(AllZero(rec.reserved110, sizeof(rec.reserved110)));
    // The addresses of the family not in use must stay zero, and a type that is neither V4 nor V6
    // leaves both destinations zero.
    if (cfg.ipType == ERSPAN_IP_TYPE_V4) {
        FUZZ_CHECK(rec.dipV4 == cfg.dipV4);
        FUZZ_CHECK(AllZero(rec.dipV6, sizeof(rec.dipV6)) &&
                   AllZero(rec.nhIpV6, sizeof(rec.nhIpV6)));
    } else if (cfg.ipType == ERSPAN_IP_TYPE_V6) {
        FUZZ_CHECK(memcmp(rec.dipV6, cfg.dipV6, sizeof(rec.dipV6)) == 0);
        FUZZ_CHECK(rec.dipV4 == 0u && rec.nhIpV4 == 0u);
    } else {
        FUZZ_CHECK(rec.dipV4 == 0u && AllZero(rec.dipV6, sizeof(rec.dipV6)));
    }
    // An unresolved record is compared with an all-zero one, leaving out the spans that come from
    // the configuration. Any next-hop field left behind by a failed resolution therefore fails
    // here without being named.
    if (rec.isResolved == 0u) {
        constexpr Span identity[] = {
            {offsetof(MirrorArp, vrId), 8},          {offsetof(MirrorArp, dipV4), 4},
            {offsetof(MirrorArp, cfgOutIfIndex), 8}, {offsetof(MirrorArp, dipV6), 16},
            {offsetof(MirrorArp, cfgTag), 4},
        };
        const MirrorArp zero{};
        FUZZ_CHECK(fuzz::SameOutside(zero, rec, identity, sizeof(identity) / sizeof(Span)));
    } else {
        FUZZ_CHECK(rec.isResolved == 1u && rec.isDirect <= 1u && rec.isEcmp <= 1u);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::BeginInput(data, size);
    const uint8_t selector = fuzz::In().U8();
    // Both records are read whichever case is chosen, so the service answers start at the same
    // input offset for all of them. Changing the order or adding a read gives existing inputs a
    // different meaning.
    PortObserveCfg cfg = fuzz::ReadRecord<PortObserveCfg>();
    const MirrorArp rec = fuzz::ReadRecord<MirrorArp>();
    const PortObserveCfg cfgBefore = cfg;
    const MirrorArp recBefore = rec;
    // The low three bits pick the case and the upper five become the seed, 0 to 31. Selector 0xCB
    // gives case 3 with seed 25, and as its top two bits are both set, that query gets a null
    // configuration.
    const uint8_t seed = static_cast<uint8_t>(selector >> 3u);

    switch (selector % 8u) {
        case 0: {
            const uint32_t result = ERSPAN_AddArp(&cfg);
            fuzz::CheckAfterCall();
            // With false, the add has no failure of its own: a non-zero result has to be a code
            // from the ARP write, so a failed resolution is not reported as a failed add.
            FUZZ_CHECK(fuzz::ResultAllowed(result, false, fuzz::kDbWriteArp));
            FUZZ_CHECK(fuzz::CallCount(fuzz::kDbWriteArp) <= 1u);
            if (cfg.ipType == ERSPAN_IP_TYPE_NONE) {
                FUZZ_CHECK(result == 0u && fuzz::CallCount(fuzz::kDbSync) == 0u);
            }
            // The count covers calls made, not calls that succeeded, so the record is checked even
            // when the write was answered with a failure.
            if (fuzz::CallCount(fuzz::kDbWriteArp) == 1u) {
                CheckAddedRecord(cfg);
            }
            break;
        }
        case 1: {
            const uint32_t result = ERSPAN_DelArp(&cfg);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, false, fuzz::kDbReadArp | fuzz::kDbDelArp));
            /* Only a completed delete hands the out interface back. */
            constexpr Span handBack[] = {{offsetof(PortObserveCfg, outIfIndex), 4}};
            FUZZ_CHECK(fuzz::SameOutside(cfgBefore, cfg, handBack, 1));
            // A failed delete must not touch the configuration at all. After a success with one
            // ARP read, the interface handed back must be the one in the record that read
            // returned; without a read, just the span check applies.
            if (result != 0u) {
                FUZZ_CHECK(fuzz::Same(cfgBefore, cfg));
            } else if (fuzz::CallCount(fuzz::kDbReadArp) == 1u) {
                FUZZ_CHECK(cfg.outIfIndex == fuzz::Books().readArp.outIfIndex);
            }
            // Undoes the permitted hand-back, because the check after the switch expects an
            // unchanged configuration from every case.
            cfg = cfgBefore;
            break;
        }
        case 2: {
            const uint32_t result = ERSPAN_WriteMirrorArp(&rec);
            fuzz::CheckAfterCall();
            FUZZ_CHECK(fuzz::ResultAllowed(result, false, fuzz::kDbWriteArp));
            // A plain store announces nothing; the table sync belongs to the add.
            FUZZ_CHECK(fuzz::CallCount(fuzz::kDbSync) == 0u);
            break;
        }
        case 3:
            RunGetRouteInfo(cfg, (selector & 0x80u) != 0u && (selector & 0x40u) != 0u, seed);
            break;
        case 4: {
            const RouteInfo before = Patterned(seed);
            RouteInfo out = before;
            // The steps are called directly, whatever cfg.ipType says, so each family's step also
            // meets configurations of the other family.
            const uint32_t result = ERSPAN_GetRouteInfoV4(&out, &cfg);
            fuzz::CheckAfterCall();
            CheckQueryStep(result, before, out, kV4Query, fuzz::kDbReadArp, true);
            break;
        }
        case 5: {
            const RouteInfo before = Patterned(seed);
            RouteInfo out = before;
            const uint32_t result = ERSPAN_GetRouteInfoV6(&out, &cfg);
            fuzz::CheckAfterCall();
            CheckQueryStep(result, before, out, kV6Query, fuzz::kDbReadArp, true);
            break;
        }
        case 6: {
            const RouteInfo before = Patterned(seed);
            RouteInfo out = before;
            const uint32_t result = ERSPAN_ReadOutInfoFromDb(&out, &cfg);
            fuzz::CheckAfterCall();
            CheckQueryStep(result, before, out, kOutInfo, fuzz::kDbReadArp, true);
            break;
        }
        default: {
            const RouteInfo before = Patterned(seed);
            RouteInfo out = before;
            const uint32_t result = ERSPAN_GetAibId(&cfg, &out);
            fuzz::CheckAfterCall();
            // The id step reads no out interface, so false both rules out a failure of its own and
            // skips the outIfIndex check.
            CheckQueryStep(result, before, out, kAibIds, fuzz::kDbReadAib, false);
            break;
        }
    }
    FUZZ_CHECK(fuzz::Same(cfgBefore, cfg));
    FUZZ_CHECK(fuzz::Same(recBefore, rec));
    return 0;
}
