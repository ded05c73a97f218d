// SPDX-License-Identifier: Apache-2.0
// FRR as the routing daemon of the switch namespace: zebra installs routes
// through nexthop objects and groups of its own, IPv6 routes through
// link-local gateways, and changes IPv6 routes by taking the old one away
// and adding the new; the library through the agent's mirror core follows.
#include <gtest/gtest.h>

#include <linux/rtnetlink.h>

#include <algorithm>

#include "agent_on_lab.h"
#include "erspan_linux/netns.h"
#include "bird_daemon.h"
#include "frr_daemons.h"
#include "report_lines.h"
#include "scratch_dir.h"

namespace {

using erspan_agent::PortView;
using erspan_linux::KernelRoute;
using netns_lab::AgentOnLab;
using netns_lab::FrrDaemons;
using netns_lab::NetnsLab;

// Runs FRR in the switch namespace of a two-link lab and checks that the agent's observes resolve
// through the routes zebra puts into the kernel. Each test builds the lab, starts the daemons,
// then brings up the agent and waits until the kernel's own lookup shows the expected number of
// next hops. Only then are the gateways' neighbours learnt and the observes added, and the port
// views are compared with the kernel's route. The later parts change or withdraw routes through
// vtysh or BIRD and tick the agent until its view has moved. The waits are needed because the
// daemons install routes on their own time.
constexpr auto kDaemonSettles = std::chrono::seconds(10);

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test body itself. The reason is scoped to the if, so the macro leaves no name behind
// in the test.
#define FRR_OR_SKIP()                                                        \
    if (const std::string why = netns_lab::frrUnavailable(); !why.empty()) { \
        GTEST_SKIP() << "FRR tests skipped: " << why;                        \
    }

// Static routes that staticd hands to zebra: ECMP over both gateways, the
// IPv6 one over the router's link-local addresses.
constexpr const char* kStatic =
    "ip route 10.8.0.0/16 10.1.0.1\n"
    "ip route 10.8.0.0/16 10.2.0.1\n"
    "ipv6 route 2001:db8:8::/48 fe80::1 a1\n"
    "ipv6 route 2001:db8:8::/48 fe80::2 a2\n";

// The route as the kernel holds it, once it has the number of next hops.
bool routeWith(erspan_linux::KernelL3& l3, const std::string& destination, size_t hops,
               KernelRoute& route)
{
    // The caller's route is the target of every poll, so after a timeout the tests can still print
    // it with describe() to show what the lookup last gave.
    erspan_linux::RouteQuery query;
    erspan_linux::parseIp(destination, query.destination);
    return netns_lab::waitFor(
        [&] {
            // The hop count is part of the condition because a daemon may install a route with one
            // path first and add the second later. With hops = 2, an early answer holding one next
            // hop keeps the wait going.
            return erspan_linux::fibMatch(l3.netlink(), query, route) == 0 &&
                   route.nextHops.size() == hops;
        },
        kDaemonSettles);
}

// Gives the router's ends fixed link-local addresses, so that kStatic can name fe80::1 behind a1
// and fe80::2 behind a2. The tests call it before FRR starts, so the gateways exist when the
// routes are configured.
bool linkLocalGateways(NetnsLab& lab)
{
    return lab.rt("addr add fe80::1/64 dev b1") && lab.rt("addr add fe80::2/64 dev b2");
}

// One run of FrrZebra: compat is the value written to nexthop_compat_mode. PrintTo lets gtest show
// the row by its name instead of its raw bytes.
struct CompatRow {
    const char* name;
    bool compat;
    friend void PrintTo(const CompatRow& row, std::ostream* os) { *os << row.name; }
};

class FrrZebra : public ::testing::TestWithParam<CompatRow> {};

// Resolves one IPv4 and one IPv6 observe through two-way static routes, in both sysctl modes. The
// kernel's answer is read first and serves as the expected value, so the test does not depend on
// which gateway zebra put first in the group.
TEST_P(FrrZebra, RoutesThroughItsNexthopGroupsAndLinkLocalGatewaysResolve)
{
    FRR_OR_SKIP();
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    ASSERT_TRUE(linkLocalGateways(lab));
    // With 1 the kernel spells out the next hops in a route message beside the nexthop id; with 0
    // it gives the id, and the hops have to be looked up from the object. Both must lead to the
    // same two hops below. The sysctl belongs to the network namespace, hence the ip netns exec.
    const netns_lab::Output mode = netns_lab::run(
        "ip netns exec " + lab.switchNs() +
        " sysctl -qw net.ipv4.nexthop_compat_mode=" + (GetParam().compat ? "1" : "0"));
    ASSERT_EQ(mode.status, 0) << mode.text;
    FrrDaemons frr(lab.switchNs(), {{"staticd", kStatic}});
    ASSERT_TRUE(frr.ok()) << frr.error();
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());

    KernelRoute v4;
    ASSERT_TRUE(routeWith(on.l3(), "10.8.0.9", 2, v4)) << describe(v4);
    EXPECT_NE(v4.nexthopId, 0u) << "zebra installs nexthop objects: " << describe(v4);
    KernelRoute v6;
    ASSERT_TRUE(routeWith(on.l3(), "2001:db8:8::9", 2, v6)) << describe(v6);
    EXPECT_NE(v6.nexthopId, 0u) << describe(v6);
    for (const auto& hop : v6.nextHops) {
        // rfind with position 0 tests for a prefix: "fe80::1" gives 0, while "2001:db8:1::1" gives
        // npos and fails.
        EXPECT_EQ(formatIp(hop.gateway).rfind("fe80::", 0), 0u) << describe(v6);
        EXPECT_TRUE(hop.usable()) << describe(v6);
    }

    // Both gateways of both families are learnt, since either may turn out to be the first member
    // and a port needs its gateway's MAC to resolve.
    for (const char* gw : {"10.1.0.1", "fe80::1"}) {
        ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", gw));
    }
    for (const char* gw : {"10.2.0.1", "fe80::2"}) {
        ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a2", gw));
    }
    on.add(
        "observe add 7 dip 10.8.0.9 ecmp-mark 1\n"
        "observe add 8 dip 2001:db8:8::9 sip 2001:db8::1 ecmp-mark 1");
    // The kernel's order is the group's: the port goes by its first member.
    for (const auto& [ob, route] : {std::pair{7u, v4}, std::pair{8u, v6}}) {
        const PortView v = on.view(ob);
        ASSERT_TRUE(v.resolved) << "observe " << ob << ": " << describe(route);
        EXPECT_EQ(v.nextHop, formatIp(route.nextHops[0].gateway));
        EXPECT_EQ(v.outIfIndex, route.nextHops[0].ifIndex);
        // a1 is cabled to b1 and a2 to b2, so the interface of the first hop decides which router
        // MAC the port must carry.
        EXPECT_EQ(v.mac,
                  lab.routerMac(route.nextHops[0].ifIndex == lab.ifIndex("a1") ? "b1" : "b2"));
        EXPECT_TRUE(v.ecmp);
    }
    EXPECT_EQ(on.agent().kernelFailure(), "");
    EXPECT_TRUE(on.agent().removeAll());
}

INSTANTIATE_TEST_SUITE_P(Modes, FrrZebra,
                         ::testing::Values(CompatRow{"Compat", true}, CompatRow{"NoCompat", false}),
                         erspan_test::RowName());

// Follows one IPv6 route through a move, a removal and a return. Both gateways are learnt before
// the move, so the only thing the agent has to pick up is the route itself.
TEST(FrrZebraChanges, AnIpv6RouteTakenAwayAndAddedAgainIsFollowed)
{
    FRR_OR_SKIP();
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    ASSERT_TRUE(linkLocalGateways(lab));
    FrrDaemons frr(lab.switchNs(), {{"staticd", "ipv6 route 2001:db8:8::/48 fe80::1 a1\n"}});
    ASSERT_TRUE(frr.ok()) << frr.error();
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    KernelRoute route;
    ASSERT_TRUE(routeWith(on.l3(), "2001:db8:8::9", 1, route)) << describe(route);
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", "fe80::1"));
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a2", "fe80::2"));
    on.add("observe add 8 dip 2001:db8:8::9 sip 2001:db8::1");
    ASSERT_EQ(on.view(8).nextHop, "fe80::1");
    const uint32_t a2 = lab.ifIndex("a2");

    // Moved to the other gateway: zebra takes the route and its next hop
    // away, then installs the new one.
    std::unique_ptr<erspan_linux::RtNetlink> events;
    {
        // A netlink socket belongs to the namespace that was current when it was opened and keeps
        // it after the scope ends. It is opened before the vtysh change, so that the messages
        // queue on it until they are read below.
        erspan_linux::NetnsScope inSwitch(lab.switchNs());
        std::string error;
        events = erspan_linux::RtNetlink::openForChanges(error);
        ASSERT_NE(events, nullptr) << error;
    }
    // The new gateway is configured before the old one is removed, so the configuration holds at
    // least one path throughout.
    const netns_lab::Output moved =
        frr.vtysh({"configure terminal", "ipv6 route 2001:db8:8::/48 fe80::2 a2",
                   "no ipv6 route 2001:db8:8::/48 fe80::1 a1"});
    ASSERT_EQ(moved.status, 0) << moved.text;
    // Resolved alone would not do as a condition, because the view may still be the old one
    // through a1. The interface shows that the move has arrived.
    ASSERT_TRUE(on.tickUntil(8, [&](const PortView& v) {
        return v.resolved && v.outIfIndex == a2;
    })) << on.printed();
    EXPECT_EQ(on.view(8).nextHop, "fe80::2");
    EXPECT_EQ(on.view(8).mac, lab.routerMac("b2"));
    std::vector<std::string> seen;
    // Turns everything queued since the socket was opened into words such as "del route" or "new
    // nexthop", in order of arrival. Message types for which changeOf gives null are left out.
    events->readPending([&](const nlmsghdr& nlh) {
        if (const char* what = erspan_linux::changeOf(nlh.nlmsg_type); what != nullptr) {
            seen.push_back(
                std::string(nlh.nlmsg_type == RTM_DELROUTE || nlh.nlmsg_type == RTM_DELNEXTHOP
                                ? "del "
                                : "new ") +
                what);
        }
    });
    // As zebra changes an IPv6 route: the old one deleted, then the new added.
    const auto deleted = std::find(seen.begin(), seen.end(), "del route");
    EXPECT_NE(deleted, seen.end()) << ::testing::PrintToString(seen);
    // The search starts at the deletion, so an addition that came before it does not count. If
    // there was no deletion, the range is empty and this check fails as well.
    EXPECT_NE(std::find(deleted, seen.end(), "new route"), seen.end())
        << ::testing::PrintToString(seen);

    // Taken away altogether: unresolved; given back: followed again.
    ASSERT_EQ(frr.vtysh({"configure terminal", "no ipv6 route 2001:db8:8::/48 fe80::2 a2"}).status,
              0);
    // The removal has to be seen before the route is given back; otherwise the last wait could be
    // met by a view from before the removal.
    ASSERT_TRUE(on.tickUntil(8, [](const PortView& v) { return !v.resolved; }));
    ASSERT_EQ(frr.vtysh({"configure terminal", "ipv6 route 2001:db8:8::/48 fe80::1 a1"}).status, 0);
    ASSERT_TRUE(on.tickUntil(8, [](const PortView& v) { return v.resolved; }));
    EXPECT_EQ(on.view(8).nextHop, "fe80::1");
    EXPECT_EQ(on.agent().kernelFailure(), "");
    EXPECT_TRUE(on.agent().removeAll());
}

// bgpd of the switch learns 10.7.0.0/16 and 2001:db8:7::/48 from BIRD 2 in
// the router, over both links; BIRD's IPv6 next hops are its link-local
// addresses as well, and zebra installs those.
constexpr const char* kBgpd =
    "router bgp 65001\n"
    " bgp router-id 10.1.0.2\n"
    " no bgp ebgp-requires-policy\n"
    " neighbor 10.1.0.1 remote-as 65002\n"
    " neighbor 10.2.0.1 remote-as 65002\n"
    " neighbor 2001:db8:1::1 remote-as 65002\n"
    " neighbor 2001:db8:2::1 remote-as 65002\n"
    " address-family ipv4 unicast\n"
    "  maximum-paths 2\n"
    "  no neighbor 2001:db8:1::1 activate\n"
    "  no neighbor 2001:db8:2::1 activate\n"
    " exit-address-family\n"
    " address-family ipv6 unicast\n"
    "  maximum-paths 2\n"
    "  neighbor 2001:db8:1::1 activate\n"
    "  neighbor 2001:db8:2::1 activate\n"
    " exit-address-family\n";

// The blackhole statics exist to give BIRD something to export, and import none keeps it from
// taking routes back. There is one session per link and family: p1 and q1 run over the first link,
// p2 and q2 over the second. The test disables sessions by these names, so they must stay in step
// with it.
constexpr const char* kBirdPeer =
    "router id 10.1.0.1;\n"
    "protocol device {}\n"
    "protocol static s4 { ipv4; route 10.7.0.0/16 blackhole; }\n"
    "protocol static s6 { ipv6; route 2001:db8:7::/48 blackhole; }\n"
    "protocol bgp p1 { local 10.1.0.1 as 65002; neighbor 10.1.0.2 as 65001; "
    "ipv4 { import none; export all; }; }\n"
    "protocol bgp p2 { local 10.2.0.1 as 65002; neighbor 10.2.0.2 as 65001; "
    "ipv4 { import none; export all; }; }\n"
    "protocol bgp q1 { local 2001:db8:1::1 as 65002; neighbor 2001:db8:1::2 as 65001; "
    "ipv6 { import none; export all; }; }\n"
    "protocol bgp q2 { local 2001:db8:2::1 as 65002; neighbor 2001:db8:2::2 as 65001; "
    "ipv6 { import none; export all; }; }\n";

// Learns both prefixes over two BGP sessions each, then disables the session behind the first hop
// of each family and expects the ports to move to the remaining link.
TEST(FrrBgp, RoutesLearntFromAPeerResolveAndFollowItsWithdrawal)
{
    FRR_OR_SKIP();
    if (const std::string why = netns_lab::birdUnavailable(); !why.empty()) {
        GTEST_SKIP() << "the BGP peer is BIRD: " << why;
    }
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    netns_lab::ScratchDir scratch;
    // Declared after the scratch directory, so it is destroyed before it and the daemon's
    // directory outlives the daemon object.
    netns_lab::BirdDaemon bird(lab.routerNs(), scratch.path(), kBirdPeer);
    ASSERT_TRUE(bird.ok()) << bird.error();
    FrrDaemons frr(lab.switchNs(), {{"bgpd", kBgpd}});
    ASSERT_TRUE(frr.ok()) << frr.error();
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    KernelRoute v4;
    ASSERT_TRUE(routeWith(on.l3(), "10.7.0.9", 2, v4)) << describe(v4);
    EXPECT_NE(v4.nexthopId, 0u) << describe(v4);
    KernelRoute v6;
    ASSERT_TRUE(routeWith(on.l3(), "2001:db8:7::9", 2, v6)) << describe(v6);
    EXPECT_NE(v6.nexthopId, 0u) << describe(v6);
    for (const auto& hop : v6.nextHops) {
        EXPECT_EQ(formatIp(hop.gateway).rfind("fe80::", 0), 0u) << "link-local: " << describe(v6);
        // The link-local gateways are not set by this test, so each is taken from the route, and
        // the hop's index tells on which interface to learn it.
        const std::string swIf = hop.ifIndex == lab.ifIndex("a1") ? "a1" : "a2";
        ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), swIf, formatIp(hop.gateway)));
    }
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", "10.1.0.1"));
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a2", "10.2.0.1"));
    on.add(
        "observe add 7 dip 10.7.0.9 ecmp-mark 1\n"
        "observe add 8 dip 2001:db8:7::9 sip 2001:db8::1 ecmp-mark 1");
    for (const auto& [ob, route] : {std::pair{7u, v4}, std::pair{8u, v6}}) {
        const PortView v = on.view(ob);
        ASSERT_TRUE(v.resolved) << "observe " << ob << ": " << describe(route);
        EXPECT_EQ(v.nextHop, formatIp(route.nextHops[0].gateway));
        EXPECT_EQ(v.outIfIndex, route.nextHops[0].ifIndex);
        EXPECT_TRUE(v.ecmp);
    }

    // The peer withdraws over the first link of each: the ports leave it.
    const uint32_t first4 = v4.nextHops[0].ifIndex;
    const uint32_t first6 = v6.nextHops[0].ifIndex;
    const std::string peer4 = first4 == lab.ifIndex("a1") ? "p1" : "p2";
    const std::string peer6 = first6 == lab.ifIndex("a1") ? "q1" : "q2";
    ASSERT_EQ(bird.birdc("disable " + peer4).status, 0);
    ASSERT_EQ(bird.birdc("disable " + peer6).status, 0);
    // Waits for a view that is resolved and off the old link, so a moment without a route does not
    // pass as the move.
    EXPECT_TRUE(on.tickUntil(7, [&](const PortView& v) {
        return v.resolved && v.outIfIndex != first4;
    })) << describe(v4);
    EXPECT_TRUE(on.tickUntil(8, [&](const PortView& v) {
        return v.resolved && v.outIfIndex != first6;
    })) << describe(v6);
    EXPECT_FALSE(on.view(7).ecmp) << "one path left";
    EXPECT_EQ(on.agent().kernelFailure(), "");
    EXPECT_TRUE(on.agent().removeAll());
}

}  // namespace
