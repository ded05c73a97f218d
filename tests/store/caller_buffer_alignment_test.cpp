// SPDX-License-Identifier: Apache-2.0
// The answer buffers a mirror core may carve out of a larger message
// (RouteInfo, ArpMissData) work at any address: each run places the buffer
// 0 to 7 bytes past an 8-byte boundary and expects the bytes an aligned
// buffer gets, neighbours untouched. The host build's undefined-behaviour
// sanitizer stops at any store through a misaligned pointer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "erspan_test.h"

namespace {

using erspan_test::V6Config;

constexpr uint32_t kObIndex = 7;

// Room for the record at every offset 0..7, and guard bytes on both sides.
constexpr size_t kGuard = 8;
constexpr size_t kArena = kGuard + 8 + sizeof(RouteInfo) + kGuard;

struct alignas(8) Arena {
    uint8_t bytes[kArena];
};

Arena Prefilled()
{
    Arena arena;
    for (size_t i = 0; i < kArena; ++i) {
        arena.bytes[i] = static_cast<uint8_t>(i * 37u + 11u);
    }
    return arena;
}

std::vector<uint8_t> BytesOf(const Arena& arena)
{
    return {arena.bytes, arena.bytes + kArena};
}

// The record's bytes as an aligned buffer of the same prefill gets them,
// placed at offset; the arena's other bytes keep the prefill.
template <typename Record, typename Fill>
std::vector<uint8_t> ExpectedAt(size_t offset, Fill fill)
{
    const Arena arena = Prefilled();
    Record aligned;
    std::memcpy(&aligned, arena.bytes + kGuard + offset, sizeof(aligned));
    fill(&aligned);
    std::vector<uint8_t> expected = BytesOf(arena);
    std::memcpy(expected.data() + kGuard + offset, &aligned, sizeof(aligned));
    return expected;
}

class CallerBufferAlignmentTest : public erspan_test::ErspanTest,
                                  public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override
    {
        ErspanTest::SetUp();
        MirrorArp rec{};
        rec.obIndex = kObIndex;
        rec.ipType = ERSPAN_IP_TYPE_V6;
        rec.outIfIndex = 3;
        rec.nhAttr = 0xA77;
        rec.vsiIndex = 500;
        rec.nhTag = 0x0123;
        rec.isEcmp = 1;
        mainBoard().db().mirrorArps().put(sim::keyOf(rec), rec);
        AibRes res{};
        res.obIndex = kObIndex;
        res.aib2Id = 2001;
        res.aib1Id = 1001;
        res.aib2Ver = 0x0000000500000055u;
        res.aib1Ver = 0x0000000600000066u;
        mainBoard().db().aibRes().put(sim::keyOf(res), res);
    }

    // Both families' addresses set, so that each answer's pair shows.
    static PortObserveCfg Config(uint32_t ipType)
    {
        PortObserveCfg cfg = V6Config(kObIndex, "2001:db8:9::9");
        const sim::Ipv6Net sip = sim::ipv6("2001:db8:5::5");
        std::memcpy(cfg.sipV6, sip.data(), sizeof(cfg.sipV6));
        cfg.dipV4 = sim::ipv4("10.9.0.9");
        cfg.sipV4 = sim::ipv4("192.0.2.1");
        cfg.ipType = ipType;
        return cfg;
    }

    static std::vector<uint8_t> RouteInfoAt(size_t offset, const PortObserveCfg& cfg)
    {
        Arena arena = Prefilled();
        auto* out = reinterpret_cast<RouteInfo*>(arena.bytes + kGuard + offset);
        EXPECT_EQ(ERSPAN_GetRouteInfo(&cfg, out), 0u);
        return BytesOf(arena);
    }
};

TEST_P(CallerBufferAlignmentTest, RouteInfoIpv4AnswerAtAnyAddress)
{
    const PortObserveCfg cfg = Config(ERSPAN_IP_TYPE_V4);
    const auto expected = ExpectedAt<RouteInfo>(
        GetParam(), [&cfg](RouteInfo* out) { EXPECT_EQ(ERSPAN_GetRouteInfo(&cfg, out), 0u); });

    EXPECT_EQ(RouteInfoAt(GetParam(), cfg), expected);
}

TEST_P(CallerBufferAlignmentTest, RouteInfoIpv6AnswerAtAnyAddress)
{
    const PortObserveCfg cfg = Config(ERSPAN_IP_TYPE_V6);
    const auto expected = ExpectedAt<RouteInfo>(
        GetParam(), [&cfg](RouteInfo* out) { EXPECT_EQ(ERSPAN_GetRouteInfo(&cfg, out), 0u); });

    EXPECT_EQ(RouteInfoAt(GetParam(), cfg), expected);
}

TEST_P(CallerBufferAlignmentTest, ArpMissDataAtAnyAddress)
{
    const auto fill = [](ArpMissData* data) {
        ERSPAN_SetArpMissData(0x11111111u, 0x22222222u, 0x33333333u, data);
    };
    const auto expected = ExpectedAt<ArpMissData>(GetParam(), fill);
    Arena arena = Prefilled();

    fill(reinterpret_cast<ArpMissData*>(arena.bytes + kGuard + GetParam()));

    EXPECT_EQ(BytesOf(arena), expected);
}

INSTANTIATE_TEST_SUITE_P(Offsets, CallerBufferAlignmentTest,
                         ::testing::Values(size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4},
                                           size_t{5}, size_t{6}, size_t{7}),
                         [](const auto& row) { return "Offset" + std::to_string(row.param); });

}  // namespace
