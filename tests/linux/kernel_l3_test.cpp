// SPDX-License-Identifier: Apache-2.0
// The kernel's answers in the L3 service's records, against the real
// kernel of a namespace: routes (fibmatch, every next hop in the kernel's
// order, linkdown), neighbour states, learning, VSI, ERSPAN support, link
// state and the bridge port behind a MAC.
#include <gtest/gtest.h>

#include <cstring>

#include "erspan_linux/kernel_l3.h"
#include "erspan_linux/netns.h"
#include "sim/addr.h"
#include "sim/codes.h"
#include "report_lines.h"
#include "two_gateways.h"

namespace {

using erspan_linux::KernelL3;
using netns_lab::NetnsLab;

// The limit given to waitFor for things the kernel does in its own time: noticing a lost carrier,
// or finishing an ARP or neighbour discovery exchange.
constexpr auto kKernelSettles = std::chrono::seconds(5);

struct Family {
    const char* name;
    bool v6;
    // gtest finds this by argument-dependent lookup and prints the row's name in a failure instead
    // of the struct's raw bytes.
    friend void PrintTo(const Family& row, std::ostream* os) { *os << row.name; }
};

class KernelRoutes : public ::testing::TestWithParam<Family> {};

// The next hops of dip as the library receives them: (gateway text, ifIndex, valid).
struct Hop {
    // For a route without a gateway this is the destination itself, as the connected route test
    // expects.
    std::string gateway;
    uint32_t ifIndex;
    uint32_t valid;
};

// Runs the IPv4 or IPv6 lookup and turns either record type into the same text form, so one test
// body serves both families. The flags pointer goes straight through to the kernel object, and an
// empty result means no next hop.
std::vector<Hop> lookUp(KernelL3& l3, bool v6, const std::string& dip, uint32_t* flags)
{
    std::vector<Hop> hops;
    if (v6) {
        RouteKeyV6 key{};
        // The length is that of the key's field, so ipv6Key has to yield at least that many bytes.
        std::memcpy(key.dipV6, sim::ipv6Key(dip).data(), sizeof key.dipV6);
        NhpItemV6 items[ERSPAN_NHP_ITEM_CAPACITY]{};
        // The capacity passed is the array's own size. The loop below relies on n being no larger
        // than that.
        const uint32_t n = l3.nextHopsV6(key, items, ERSPAN_NHP_ITEM_CAPACITY, flags);
        for (uint32_t i = 0; i < n; ++i) {
            hops.push_back({sim::formatIpv6Key(items[i].nhIp), items[i].ifIndex, items[i].valid});
        }
        return hops;
    }
    RouteKey key{};
    key.dipV4 = sim::ipv4(dip);
    NhpItem items[ERSPAN_NHP_ITEM_CAPACITY]{};
    const uint32_t n = l3.nextHops(key, items, ERSPAN_NHP_ITEM_CAPACITY, flags);
    for (uint32_t i = 0; i < n; ++i) {
        hops.push_back({sim::formatIpv4(items[i].nhIp), items[i].ifIndex, items[i].valid});
    }
    return hops;
}

TEST_P(KernelRoutes, EcmpRouteGivesEveryNextHopInTheKernelsOrder)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    const bool v6 = GetParam().v6;
    // Starting from a non-zero value shows that the lookup writes the flags itself: a call that
    // left them alone would fail the check for 0 below.
    uint32_t flags = 0xFF;
    const std::vector<Hop> hops =
        lookUp(*l3, v6, v6 ? netns_lab::kRemote6 : netns_lab::kRemote4, &flags);
    // Fatal on purpose, because the checks below index both entries.
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_EQ(hops[0].gateway, v6 ? "2001:db8:1::1" : "10.1.0.1");
    EXPECT_EQ(hops[0].ifIndex, lab.ifIndex("a1"));
    EXPECT_EQ(hops[1].gateway, v6 ? "2001:db8:2::1" : "10.2.0.1");
    EXPECT_EQ(hops[1].ifIndex, lab.ifIndex("a2"));
    EXPECT_EQ(hops[0].valid, 1u);
    EXPECT_EQ(hops[1].valid, 1u);
    EXPECT_EQ(flags, 0u) << "a route with gateways is not direct";
    EXPECT_EQ(l3->failure(), "");
}

TEST_P(KernelRoutes, NextHopBehindALinkThatWentDownIsNotValid)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    const bool v6 = GetParam().v6;
    const std::string dip = v6 ? netns_lab::kRemote6 : netns_lab::kRemote4;
    // Taking down the router's end leaves a1 administratively up but without carrier, so its route
    // stays in the table and the mark on the next hop is what changes.
    ASSERT_TRUE(lab.rt("link set b1 down"));  // a1 loses its carrier
    uint32_t flags = 0;
    // The kernel marks the next hop linkdown once it has seen the carrier go.
    EXPECT_TRUE(netns_lab::waitFor(
        [&] {
            // The size is tested before the first entry is read, since a lookup during the change
            // may return fewer hops.
            const auto hops = lookUp(*l3, v6, dip, &flags);
            return hops.size() == 2 && hops[0].valid == 0;
        },
        kKernelSettles));
    // The hops seen inside the wait are local to the lambda. Looking up again gives the checks
    // below values to report even when the wait ran out.
    const std::vector<Hop> hops = lookUp(*l3, v6, dip, &flags);
    ASSERT_EQ(hops.size(), 2u) << "the kernel keeps the next hop, marked";
    EXPECT_EQ(hops[0].valid, 0u);
    EXPECT_EQ(hops[1].valid, 1u);
}

TEST_P(KernelRoutes, ConnectedRouteIsDirectAndNamesTheDestination)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    const bool v6 = GetParam().v6;
    // An address in a2's own subnet, other than the router's. A route lookup does not need a
    // neighbour to exist there.
    const std::string dip = v6 ? "2001:db8:2::77" : "10.2.0.77";
    uint32_t flags = 0;
    const std::vector<Hop> hops = lookUp(*l3, v6, dip, &flags);
    ASSERT_EQ(hops.size(), 1u);
    EXPECT_EQ(flags, static_cast<uint32_t>(ERSPAN_ROUTE_FLAG_DIRECT));
    EXPECT_EQ(hops[0].gateway, dip);
    EXPECT_EQ(hops[0].ifIndex, lab.ifIndex("a2"));
}

INSTANTIATE_TEST_SUITE_P(Families, KernelRoutes,
                         ::testing::Values(Family{"IPv4", false}, Family{"IPv6", true}),
                         erspan_test::RowName());

struct NoRouteRow {
    const char* name;
    const char* setup;  // `ip -n switch` arguments, or empty
    const char* dip;
    friend void PrintTo(const NoRouteRow& row, std::ostream* os) { *os << row.name; }
};

class KernelNoRoute : public ::testing::TestWithParam<NoRouteRow> {};

TEST_P(KernelNoRoute, AnswersNoNextHopAndNoFailure)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    // Rows with an empty setup use the lab as built, so no command is run for them.
    if (std::strlen(GetParam().setup) != 0) {
        ASSERT_TRUE(lab.sw(GetParam().setup));
    }
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    // A colon occurs in IPv6 text and not in dotted IPv4, so the row needs no separate family
    // field.
    const bool v6 = std::strchr(GetParam().dip, ':') != nullptr;
    uint32_t flags = 0;
    EXPECT_TRUE(lookUp(*l3, v6, GetParam().dip, &flags).empty());
    EXPECT_EQ(l3->failure(), "") << "no route is an answer, not a failure";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KernelNoRoute,
    ::testing::Values(NoRouteRow{"NoRouteAtAll", "", "10.77.0.1"},
                      NoRouteRow{"NoRouteAtAllV6", "", "2001:db8:77::1"},
                      NoRouteRow{"Unreachable", "route add unreachable 10.70.0.0/16", "10.70.0.1"},
                      NoRouteRow{"Blackhole", "route add blackhole 10.71.0.0/16", "10.71.0.1"},
                      NoRouteRow{"Prohibit", "route add prohibit 10.72.0.0/16", "10.72.0.1"},
                      NoRouteRow{"OwnAddress", "", "10.1.0.2"},
                      NoRouteRow{"UnreachableV6", "-6 route add unreachable 2001:db8:70::/48",
                                 "2001:db8:70::1"}),
    erspan_test::RowName());

struct StateRow {
    const char* name;
    const char* nud;  // as `ip neigh ... nud` writes it
    // Whether bindArp is expected to succeed for an entry in this state.
    bool usable;
    friend void PrintTo(const StateRow& row, std::ostream* os) { *os << row.name; }
};

class KernelNeighbourStates : public ::testing::TestWithParam<StateRow> {};

TEST_P(KernelNeighbourStates, OnlyStatesWithAUsableMacCount)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    const std::string nud = GetParam().nud;
    const std::string mac = " lladdr 02:00:00:00:00:50";
    // An incomplete entry has no MAC yet, so the command leaves it out. The failed row does pass
    // one, so there the refusal is expected because of the state and not because the command
    // lacked an address.
    ASSERT_TRUE(lab.sw("neigh replace 10.1.0.50 dev a1" + (nud == "incomplete" ? "" : mac) +
                       " nud " + nud));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    ArpEntry entry{};
    entry.ifIndex = lab.ifIndex("a1");
    // An IPv4 address takes the first word of the array, and the zero initialiser clears the rest.
    // Interface and address are the input; bindArp fills in the MAC and the out port.
    entry.ipAddr[0] = sim::ipv4("10.1.0.50");
    const uint32_t result = l3->bindArp(entry);
    if (!GetParam().usable) {
        EXPECT_EQ(result, sim::code::kNoNeighbour);
        // After a miss the answer fields carry no meaning for this test, so the checks below are
        // left out.
        return;
    }
    ASSERT_EQ(result, sim::code::kOk);
    EXPECT_EQ(sim::formatMac(entry.mac), "02:00:00:00:00:50");
    EXPECT_EQ(entry.outIfIndex, entry.ifIndex) << "a plain interface is its own port";
    EXPECT_EQ(entry.tag, 0u);
    EXPECT_EQ(entry.arpType, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KernelNeighbourStates,
    ::testing::Values(StateRow{"Permanent", "permanent", true},
                      StateRow{"Reachable", "reachable", true}, StateRow{"Stale", "stale", true},
                      StateRow{"Delay", "delay", true}, StateRow{"Probe", "probe", true},
                      StateRow{"Noarp", "noarp", true}, StateRow{"Incomplete", "incomplete", false},
                      StateRow{"Failed", "failed", false}),
    erspan_test::RowName());

TEST(KernelNeighbours, NoEntryAtAllIsNoNeighbour)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    ArpEntry entry{};
    entry.ifIndex = lab.ifIndex("a1");
    entry.ipAddr[0] = sim::ipv4("10.1.0.1");
    EXPECT_EQ(l3->bindArp(entry), sim::code::kNoNeighbour);
    entry.family = ERSPAN_ARP_FAMILY_ND;
    // The same record is reused for IPv6: the family is switched first, and the copy covers the
    // whole array, so nothing of the IPv4 address stays behind.
    std::memcpy(entry.ipAddr, sim::ipv6Key("2001:db8:1::1").data(), sizeof entry.ipAddr);
    EXPECT_EQ(l3->ndByKey(entry), sim::code::kNoNeighbour);
    EXPECT_EQ(l3->failure(), "");
}

// Follows one round per family: look up and miss, ask the kernel to learn, poll the same lookup
// until it succeeds, then compare the MAC with the one the router's interface really has.
TEST(KernelNeighbours, AMissAsksTheKernelWhichLearnsByARealExchange)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    const std::string routerMac = lab.routerMac("b1");

    ArpEntry arp{};
    arp.ifIndex = lab.ifIndex("a1");
    arp.ipAddr[0] = sim::ipv4("10.1.0.1");
    // This miss has to come first. Without it a later success could come from an entry that was
    // already there, and would say nothing about learnArp.
    ASSERT_EQ(l3->bindArp(arp), sim::code::kNoNeighbour);
    l3->learnArp(arp);
    EXPECT_TRUE(
        netns_lab::waitFor([&] { return l3->bindArp(arp) == sim::code::kOk; }, kKernelSettles));
    // The record was filled by the last poll inside the wait, so this is the MAC from the
    // successful lookup.
    EXPECT_EQ(sim::formatMac(arp.mac), routerMac);

    // Learning over IPv6 takes a different record from the lookup, so the same interface and
    // address are put into both.
    NdMissData miss{};
    miss.ifIndex = arp.ifIndex;
    std::memcpy(miss.ipAddr, sim::ipv6Key("2001:db8:1::1").data(), sizeof miss.ipAddr);
    ArpEntry nd{};
    nd.family = ERSPAN_ARP_FAMILY_ND;
    nd.ifIndex = arp.ifIndex;
    std::memcpy(nd.ipAddr, miss.ipAddr, sizeof nd.ipAddr);
    ASSERT_EQ(l3->ndByKey(nd), sim::code::kNoNeighbour);
    l3->learnNd(miss);
    EXPECT_TRUE(
        netns_lab::waitFor([&] { return l3->ndByKey(nd) == sim::code::kOk; }, kKernelSettles));
    EXPECT_EQ(sim::formatMac(nd.mac), routerMac);
    // The mask leaves other flag bits out of the comparison, so they may be set without failing
    // the test.
    EXPECT_EQ(nd.ndFlags & ERSPAN_ND_FLAG_USABLE, ERSPAN_ND_FLAG_USABLE);
    EXPECT_EQ(l3->failure(), "");
}

TEST(KernelInterfaces, VsiErspanSupportAndLinkState)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    erspan_linux::KernelL3Config config;
    config.noErspan = {"a2"};
    auto l3 = netns_lab::openKernel(lab, config);
    ASSERT_NE(l3, nullptr);
    const auto a1 = lab.ifIndex("a1");
    const auto a2 = lab.ifIndex("a2");
    constexpr uint32_t kNoSuchIf = 999999;

    uint32_t vsi = 0;
    ASSERT_EQ(l3->vsiOf(a1, &vsi), sim::code::kOk);
    // The VSI is derived from the interface index by adding a fixed base: index 5 would give
    // kVsiBase + 5.
    EXPECT_EQ(vsi, erspan_linux::kVsiBase + a1);
    EXPECT_EQ(l3->vsiOf(kNoSuchIf, &vsi), sim::code::kNoVsi);

    EXPECT_TRUE(l3->supportsErspan(a1));
    EXPECT_FALSE(l3->supportsErspan(a2)) << "named in the configuration";
    EXPECT_FALSE(l3->supportsErspan(kNoSuchIf));

    EXPECT_TRUE(l3->linkUp(a1));
    EXPECT_FALSE(l3->linkUp(kNoSuchIf));
    ASSERT_TRUE(lab.rt("link set b1 down"));
    // Losing the carrier reaches a1 some time after the command on the peer has returned, hence
    // the wait.
    EXPECT_TRUE(netns_lab::waitFor([&] { return !l3->linkUp(a1); }, kKernelSettles))
        << "carrier lost when the peer went down";
    ASSERT_TRUE(lab.sw("link set a2 down"));
    // No wait is needed here: the interface's own up flag is already cleared when the command
    // returns.
    EXPECT_FALSE(l3->linkUp(a2)) << "administratively down";
    EXPECT_EQ(l3->failure(), "");
}

TEST(KernelInterfaces, ConfigurationNamingAMissingInterfaceIsRefused)
{
    NETNS_LAB_OR_SKIP(lab);
    erspan_linux::KernelL3Config noErspan;
    noErspan.noErspan = {"nosuch0"};
    erspan_linux::KernelL3Config vrf;
    // lo exists in the namespace, so this configuration passes the check for a missing interface
    // and reaches the one for the device type.
    vrf.vrfDevices = {{1, "lo"}};
    for (const auto& [config, words] :
         {std::pair{noErspan, "interface \"nosuch0\": no such interface"},
          std::pair{vrf, "vrf 1: interface \"lo\" is not a VRF device"}}) {
        // This test calls KernelL3::open directly and not through openKernel, so it has to enter
        // the switch's namespace itself for the interface names to be looked up there.
        erspan_linux::NetnsScope inSwitch(lab.switchNs());
        ASSERT_TRUE(inSwitch.ok()) << inSwitch.error();
        std::string error;
        EXPECT_EQ(KernelL3::open(config, error), nullptr);
        EXPECT_NE(error.find(words), std::string::npos) << error;
    }
}

}  // namespace
