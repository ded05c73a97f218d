// SPDX-License-Identifier: Apache-2.0
// Route lookups of the simulated L3 service, through the service the library
// calls: the longest prefix wins, /0 is the default, a miss writes nothing,
// and no more than the capacity is written.
#include <gtest/gtest.h>

#include "mirr_l3.h"
#include "sim/sim.h"

namespace {

// Queries the route table through MIRR_L3_GetAllNhpItem and its IPv6 twin after planting routes
// directly in the main board's service. The fixture nests five IPv4 prefixes inside each other, so
// the count, first next hop and flags of an answer tell which route gave it. The chassis is shared
// by the whole program, so each test starts from sim::reset(); the capacity and IPv6 tests do
// without the fixture and add their own routes.
constexpr sim::Vrf kVrf{0, 0};

// Fetched afresh on every call, so no test holds a reference to the service across sim::reset().
sim::L3Service& l3()
{
    return sim::chassis().board(sim::kMainBoard).l3();
}

// The vector's size is passed as the capacity, so items must be sized, not just reserved, before
// the call. The return value is the number of next hops written.
uint32_t lookup(const char* dip, std::vector<NhpItem>& items, uint32_t& flags,
                uint32_t vrfIndex = 0)
{
    const RouteKey key{0, vrfIndex, sim::ipv4(dip)};
    return MIRR_L3_GetAllNhpItem(&key, items.data(), static_cast<uint32_t>(items.size()), &flags);
}

struct LpmCase {
    const char* name;
    const char* dip;
    uint32_t count;
    const char* firstNextHop;
    uint32_t flags;
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const LpmCase& row, std::ostream* os)
{
    *os << row.name;
}

class SimRoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first: it drops routes that an earlier test added or removed.
        sim::reset();
        l3().addRoute(kVrf, "0.0.0.0/0", {{sim::ipv4("192.0.2.1"), 1}});
        l3().addRoute(kVrf, "10.0.0.0/8", {{sim::ipv4("10.255.0.1"), 2}});
        // The one route added with kRouteDirect, so flags of 2 in an answer point to this /16.
        l3().addRoute(kVrf, "10.1.0.0/16", {{sim::ipv4("10.1.255.1"), 3}}, sim::kRouteDirect);
        // The explicit 0 on the second next hop comes back as valid == 0; next hops that leave it
        // out come back as valid == 1.
        l3().addRoute(kVrf, "10.1.2.0/24",
                      {{sim::ipv4("10.1.2.1"), 4}, {sim::ipv4("10.1.2.2"), 5, 0}});
        l3().addRoute(kVrf, "10.1.2.3/32", {{sim::ipv4("10.1.2.3"), 6}});
    }
};

class SimLpmTest : public SimRoutesTest, public ::testing::WithParamInterface<LpmCase> {};

TEST_P(SimLpmTest, LongestPrefixWins)
{
    const LpmCase& c = GetParam();
    std::vector<NhpItem> items(8);
    // A non-zero start value: a route without flags passes only if the lookup really writes 0.
    uint32_t flags = 0xFFFF;
    EXPECT_EQ(lookup(c.dip, items, flags), c.count) << c.dip;
    EXPECT_EQ(items[0].nhIp, sim::ipv4(c.firstNextHop)) << c.dip;
    EXPECT_EQ(items[0].valid, 1u);
    EXPECT_EQ(flags, c.flags) << c.dip;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SimLpmTest,
    ::testing::Values(LpmCase{"HostRouteBeatsItsSubnet", "10.1.2.3", 1, "10.1.2.3", 0},
                      LpmCase{"SubnetWithTwoNextHops", "10.1.2.200", 2, "10.1.2.1", 0},
                      LpmCase{"DirectFlagOfTheMatchingRoute", "10.1.3.1", 1, "10.1.255.1", 2},
                      LpmCase{"ShortPrefix", "10.200.0.1", 1, "10.255.0.1", 0},
                      LpmCase{"DefaultRoute", "198.51.100.7", 1, "192.0.2.1", 0}),
    [](const auto& row) { return std::string(row.param.name); });

// A next hop marked invalid is still counted and handed out; the caller has to look at valid
// itself.
TEST_F(SimRoutesTest, ItemsCarryEveryNextHopInOrder)
{
    std::vector<NhpItem> items(8);
    uint32_t flags = 0;
    ASSERT_EQ(lookup("10.1.2.9", items, flags), 2u);
    EXPECT_EQ(items[1].nhIp, sim::ipv4("10.1.2.2"));
    EXPECT_EQ(items[1].ifIndex, 5u);
    EXPECT_EQ(items[1].valid, 0u);
}

TEST_F(SimRoutesTest, MissWritesNothingAndAnswersZero)
{
    std::vector<NhpItem> items(2);
    std::memset(items.data(), 0x5A, sizeof(NhpItem) * items.size());
    uint32_t flags = 0x77;
    // The default route matches any address in VRF 0, so a miss needs a VRF without routes.
    EXPECT_EQ(lookup("10.1.2.3", items, flags, /*vrfIndex=*/9), 0u);
    EXPECT_EQ(items[0].nhIp, 0x5A5A5A5Au);
    EXPECT_EQ(flags, 0x77u);
}

TEST_F(SimRoutesTest, RemovingARouteUncoversTheShorterOne)
{
    std::vector<NhpItem> items(8);
    uint32_t flags = 0;
    ASSERT_TRUE(l3().removeRoute(kVrf, "10.1.2.3/32"));
    EXPECT_EQ(lookup("10.1.2.3", items, flags), 2u);
    EXPECT_EQ(items[0].nhIp, sim::ipv4("10.1.2.1"));
    ASSERT_TRUE(l3().removeRoute(kVrf, "10.1.2.0/24"));
    ASSERT_TRUE(l3().removeRoute(kVrf, "10.1.0.0/16"));
    EXPECT_EQ(lookup("10.1.2.3", items, flags), 1u);
    EXPECT_EQ(items[0].nhIp, sim::ipv4("10.255.0.1"));
    EXPECT_FALSE(l3().removeRoute(kVrf, "10.1.0.0/16"));
}

TEST(SimFibCapacity, NoMoreThanTheCapacityIsWritten)
{
    sim::reset();
    std::vector<sim::NextHop4> hops;
    for (uint32_t i = 1; i <= 5; ++i) {
        hops.push_back({sim::ipv4("10.0.0.0") + i, i});
    }
    l3().addRoute(kVrf, "10.0.0.0/24", hops);
    // Four slots, but a capacity of 3 is passed below: the last slot is a guard whose fill must
    // survive. The result is 3, the number written, not the 5 next hops the route holds.
    std::vector<NhpItem> items(4);
    std::memset(&items[3], 0x5A, sizeof(NhpItem));
    const RouteKey key{0, 0, sim::ipv4("10.0.0.77")};
    uint32_t flags = 0;
    EXPECT_EQ(MIRR_L3_GetAllNhpItem(&key, items.data(), 3, &flags), 3u);
    EXPECT_EQ(items[2].ifIndex, 3u);
    EXPECT_EQ(items[3].ifIndex, 0x5A5A5A5Au);
}

TEST(SimFibV6, LongestPrefixInKeyForm)
{
    sim::reset();
    const sim::Ipv6Key wide = sim::ipv6Key("fe80::1");
    const sim::Ipv6Key narrow = sim::ipv6Key("fe80::2");
    l3().addRoute6(kVrf, "2001:db8::/32", {{wide, 20}});
    l3().addRoute6(kVrf, "2001:db8:1::/48", {{narrow, 21, 1, 11}});

    RouteKeyV6 key{0, 0, {}};
    const sim::Ipv6Key dip = sim::ipv6Key("2001:db8:1::5");
    std::copy(dip.begin(), dip.end(), key.dipV6);
    std::vector<NhpItemV6> items(4);
    uint32_t flags = 0;
    ASSERT_EQ(MIRR_L3_GetAllNhpItemV6(&key, items.data(), 4, &flags), 1u);
    EXPECT_TRUE(std::equal(narrow.begin(), narrow.end(), items[0].nhIp));
    EXPECT_EQ(items[0].nhKind, 11u);

    // The third group is 2 instead of 1, so the /48 no longer matches, while the first 32 bits
    // still match the /32.
    const sim::Ipv6Key other = sim::ipv6Key("2001:db8:2::5");
    std::copy(other.begin(), other.end(), key.dipV6);
    ASSERT_EQ(MIRR_L3_GetAllNhpItemV6(&key, items.data(), 4, &flags), 1u);
    EXPECT_EQ(items[0].ifIndex, 20u);

    // db9 differs from db8 only in the last of the 32 prefix bits, and no IPv6 default route was
    // added, so nothing matches.
    const sim::Ipv6Key outside = sim::ipv6Key("2001:db9::1");
    std::copy(outside.begin(), outside.end(), key.dipV6);
    EXPECT_EQ(MIRR_L3_GetAllNhpItemV6(&key, items.data(), 4, &flags), 0u);
}

}  // namespace
