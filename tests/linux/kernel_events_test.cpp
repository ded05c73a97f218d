// SPDX-License-Identifier: Apache-2.0
// What the kernel changes under a resolution: routes through nexthop
// objects and their groups (with the kernel's compatibility attributes and
// without), gateways of the other family, policy rules, and the link table
// that follows the kernel's link notifications.
#include <gtest/gtest.h>

#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include "agent_on_lab.h"
#include "erspan_linux/kernel_nexthop.h"
#include "erspan_linux/netns.h"
#include "report_lines.h"
#include "sim/codes.h"

namespace {

using erspan_agent::PortView;
using erspan_linux::KernelRoute;
using netns_lab::AgentOnLab;
using netns_lab::NetnsLab;

// Checks how kernel-side changes reach the route lookup, the link table and the agent's ports. The
// tests make a change with ip inside the switch namespace and then ask either KernelL3 directly or
// an agent running on the lab. The agent has no loop here: a test calls tick itself, or tickUntil
// repeats it until a view fits. A separate change socket shows that the kernel's messages arrive,
// and the netlink request counter shows whether an answer came from the table or from the kernel.
constexpr auto kKernelSettles = std::chrono::seconds(5);

// The kernel's fibmatch answer for an address, asked inside the switch.
KernelRoute routeOf(erspan_linux::KernelL3& l3, const std::string& destination, int* err = nullptr)
{
    // Asks once, without waiting, so the route must already be in place. The checks are EXPECTs,
    // so the caller gets a route back even when the lookup failed.
    erspan_linux::RouteQuery query;
    EXPECT_TRUE(erspan_linux::parseIp(destination, query.destination)) << destination;
    KernelRoute route;
    const int got = erspan_linux::fibMatch(l3.netlink(), query, route);
    // A caller that passes err takes over judging the result, as the blackhole test does. Without
    // it, any nonzero result fails the test.
    if (err != nullptr) {
        *err = got;
    } else {
        EXPECT_EQ(got, 0) << destination << ": " << erspan_linux::errnoText(got);
    }
    return route;
}

// Sets the sysctl inside the switch's namespace and reports failure both as a test failure and as
// false, so callers can stop with ASSERT_TRUE.
bool setCompatMode(NetnsLab& lab, bool on)
{
    const netns_lab::Output out =
        netns_lab::run("ip netns exec " + lab.switchNs() +
                       " sysctl -qw net.ipv4.nexthop_compat_mode=" + (on ? "1" : "0"));
    EXPECT_EQ(out.status, 0) << out.text;
    return out.status == 0;
}

// A change socket of the switch, as the agent's loop opens it.
std::unique_ptr<erspan_linux::RtNetlink> changeSocket(NetnsLab& lab)
{
    // The scope is needed only while the socket is opened: the socket stays bound to the switch's
    // namespace after this thread has left it. Open it before the change under test, since it
    // receives no messages from earlier.
    erspan_linux::NetnsScope inSwitch(lab.switchNs());
    std::string error;
    auto socket = inSwitch.ok() ? erspan_linux::RtNetlink::openForChanges(error) : nullptr;
    EXPECT_NE(socket, nullptr) << error;
    return socket;
}

// Waits for a notification of the kind ("rule", "nexthop", ...).
bool notified(erspan_linux::RtNetlink& events, const std::string& what)
{
    // Kept outside the poll because reading consumes messages: one match, even among other kinds
    // in the same batch, must not be lost again. Messages of other kinds are dropped too, so a
    // later call on the same socket cannot find them.
    bool seen = false;
    return netns_lab::waitFor(
        [&] {
            events.readPending([&](const nlmsghdr& nlh) {
                const char* change = erspan_linux::changeOf(nlh.nlmsg_type);
                seen = seen || (change != nullptr && what == change);
            });
            return seen;
        },
        kKernelSettles);
}

// One run of NexthopObjects: an address family combined with a compatibility mode, so the four
// rows cover each pairing.
struct NexthopRow {
    const char* name;
    bool compat;  // net.ipv4.nexthop_compat_mode
    bool v6;
    friend void PrintTo(const NexthopRow& row, std::ostream* os) { *os << row.name; }
};

class NexthopObjects : public ::testing::TestWithParam<NexthopRow> {};

// Routes through group 10, checks the members' order in the kernel's answer and the port that
// follows the first, then takes that member's carrier away and expects the port on the second.
TEST_P(NexthopObjects, RouteThroughAGroupGoesByItsMembersInOrderAndLeavesOneWhoseCarrierWent)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    ASSERT_TRUE(setCompatMode(lab, GetParam().compat));
    const bool v6 = GetParam().v6;
    const std::string gw1 = v6 ? "2001:db8:1::1" : "10.1.0.1";
    const std::string gw2 = v6 ? "2001:db8:2::1" : "10.2.0.1";
    const std::string remote = v6 ? "2001:db8:8::9" : "10.8.0.9";
    ASSERT_TRUE(lab.sw("nexthop add id 1 via " + gw1 + " dev a1"));
    ASSERT_TRUE(lab.sw("nexthop add id 2 via " + gw2 + " dev a2"));
    // "1/2" lists the member ids 1 and 2. The members must exist before the group, and the group
    // before the route that names it by nhid 10.
    ASSERT_TRUE(lab.sw("nexthop add id 10 group 1/2"));
    ASSERT_TRUE(
        lab.sw(v6 ? "-6 route add 2001:db8:8::/48 nhid 10" : "route add 10.8.0.0/16 nhid 10"));
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    const uint32_t a1 = lab.ifIndex("a1");
    const uint32_t a2 = lab.ifIndex("a2");

    const KernelRoute route = routeOf(on.l3(), remote);
    EXPECT_EQ(route.nexthopId, 10u);
    ASSERT_EQ(route.nextHops.size(), 2u) << describe(route);
    EXPECT_EQ(formatIp(route.nextHops[0].gateway), gw1);
    EXPECT_EQ(route.nextHops[0].ifIndex, a1);
    EXPECT_EQ(formatIp(route.nextHops[1].gateway), gw2);
    EXPECT_EQ(route.nextHops[1].ifIndex, a2);
    EXPECT_TRUE(route.nextHops[0].usable() && route.nextHops[1].usable());
    EXPECT_FALSE(route.direct());

    // Both neighbours are learnt up front, so that after the carrier loss the second gateway is
    // ready and the move depends on the route alone.
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", gw1));
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a2", gw2));
    on.add("observe add 7 dip " + remote + (v6 ? " sip 2001:db8::1" : "") + " ecmp-mark 1");
    const PortView first = on.view(7);
    ASSERT_TRUE(first.resolved) << "a route through a nexthop object is a route";
    EXPECT_EQ(first.nextHop, gw1);
    EXPECT_EQ(first.outIfIndex, a1);
    EXPECT_TRUE(first.ecmp);
    EXPECT_FALSE(first.direct);

    // The kernel takes a member whose carrier went out of its group.
    ASSERT_TRUE(lab.rt("link set b1 down"));
    // Taking b1 down removes the carrier of its veth peer a1, while a1 itself stays
    // administratively up. The move is awaited because the change may take a few ticks to show.
    ASSERT_TRUE(on.tickUntil(7, [&](const PortView& v) { return v.outIfIndex == a2; }))
        << describe(routeOf(on.l3(), remote));
    EXPECT_EQ(on.view(7).nextHop, gw2);
    // Accepts either form of the answer: a1 missing from the hops, or still listed but not usable.
    // What must not happen is a usable hop through a1.
    for (const erspan_linux::KernelNextHop& hop : routeOf(on.l3(), remote).nextHops) {
        EXPECT_FALSE(hop.ifIndex == a1 && hop.usable()) << "a1 has no carrier";
    }
    EXPECT_EQ(on.agent().kernelFailure(), "");
    EXPECT_TRUE(on.agent().removeAll());
}

INSTANTIATE_TEST_SUITE_P(Modes, NexthopObjects,
                         ::testing::Values(NexthopRow{"IPv4Compat", true, false},
                                           NexthopRow{"IPv4NoCompat", false, false},
                                           NexthopRow{"IPv6Compat", true, true},
                                           NexthopRow{"IPv6NoCompat", false, true}),
                         erspan_test::RowName());

// Two ways for an object to yield no next hop: a route whose object is a blackhole counts as no
// route, and an id that was not created gives ENOENT.
TEST(NexthopObjectAnswers, BlackholeObjectAndMissingObjectAnswerNoNextHop)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    ASSERT_TRUE(setCompatMode(lab, false));
    ASSERT_TRUE(lab.sw("nexthop add id 3 blackhole"));
    ASSERT_TRUE(lab.sw("route add 10.8.0.0/16 nhid 3"));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    int err = 0;
    routeOf(*l3, "10.8.0.9", &err);
    EXPECT_TRUE(erspan_linux::isNoRoute(err)) << erspan_linux::errnoText(err);
    std::vector<erspan_linux::KernelNextHop> hops;
    // Id 99 is not made in this test. The call must report that and leave the list empty, so a
    // caller cannot take leftover hops for an answer.
    EXPECT_EQ(erspan_linux::resolveNexthop(l3->netlink(), 99, AF_INET, hops), ENOENT);
    EXPECT_TRUE(hops.empty());
}

// The commands run in order, so a nexthop object can be made before the route that uses it.
struct ViaRow {
    const char* name;
    std::vector<const char*> commands;
    friend void PrintTo(const ViaRow& row, std::ostream* os) { *os << row.name; }
};

class OtherFamilyGateway : public ::testing::TestWithParam<ViaRow> {};

// An IPv4 route with an IPv6 gateway is found, but its hop must not be used. Both ways of writing
// such a route, directly or through a nexthop object, have to give the same gateway, interface and
// note.
TEST_P(OtherFamilyGateway, IsNotValidAndTheLookUpNamesIt)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    for (const char* command : GetParam().commands) {
        ASSERT_TRUE(lab.sw(command));
    }
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    const KernelRoute route = routeOf(*l3, "10.8.0.9");
    ASSERT_EQ(route.nextHops.size(), 1u) << describe(route);
    const erspan_linux::KernelNextHop& hop = route.nextHops[0];
    EXPECT_TRUE(hop.otherFamily);
    EXPECT_FALSE(hop.usable());
    EXPECT_EQ(formatIp(hop.gateway), "2001:db8:1::1");
    EXPECT_EQ(hop.ifIndex, lab.ifIndex("a1"));
    EXPECT_NE(describe(route).find("via inet6 2001:db8:1::1"), std::string::npos)
        << describe(route);

    RouteKey key{};
    key.dipV4 = erspan_linux::ipv4ToHost(route.prefix) | 9u;
    NhpItem items[4]{};
    uint32_t flags = 0;
    // The hop is still counted and returned, marked valid 0, so that the caller can see it was
    // there. Its nhIp holds the destination, since the field has no room for an IPv6 gateway, and
    // the real one is named in routeNote.
    ASSERT_EQ(l3->nextHops(key, items, 4, &flags), 1u);
    EXPECT_EQ(items[0].valid, 0u);
    EXPECT_EQ(items[0].nhIp, key.dipV4) << "no IPv4 gateway to write";
    EXPECT_EQ(l3->routeNote(), "gw1=2001:db8:1::1");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OtherFamilyGateway,
    ::testing::Values(ViaRow{"RtaVia", {"route add 10.8.0.0/16 via inet6 2001:db8:1::1 dev a1"}},
                      ViaRow{"Ipv6NexthopObject",
                             {"nexthop add id 5 via 2001:db8:1::1 dev a1",
                              "route add 10.8.0.0/16 nhid 5"}}),
    erspan_test::RowName());

// The unusable hop comes first in the route, so the port must pass over it to the IPv4 gateway on
// a2, and the explanation must say why the first was not taken.
TEST(OtherFamilyExplain, ExplainNamesItAndThePortGoesByTheNextHopThatIsValid)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    ASSERT_TRUE(
        lab.sw("route add 10.8.0.0/16 nexthop via inet6 2001:db8:1::1 dev a1 "
               "nexthop via 10.2.0.1 dev a2"));
    erspan_agent::PrintOptions print;
    print.explain = true;
    AgentOnLab on(lab, {}, print);
    ASSERT_TRUE(on.ok());
    // Only the IPv4 gateway is learnt, because the hop through a1 is not expected to be used.
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a2", "10.2.0.1"));
    on.add("observe add 7 dip 10.8.0.9");
    const PortView v = on.view(7);
    ASSERT_TRUE(v.resolved);
    EXPECT_EQ(v.nextHop, "10.2.0.1");
    const std::string text = on.printed();
    const std::string hop1 =
        "next hop 1: via 2001:db8:1::1 (a gateway of the other family) dev a1: marked invalid "
        "(valid 0)";
    EXPECT_NE(text.find(hop1), std::string::npos) << text;
    EXPECT_TRUE(on.agent().removeAll());
}

// One address family for PolicyRules. The statement has to add observe 7, the number the test
// looks at, and gateway1 and gateway2 must be those behind a1 and a2.
struct RuleRow {
    const char* name;
    const char* tableRoute;  // the route of table 100
    const char* rule;        // after "rule add" / "rule del"
    const char* statement;
    const char* gateway1;
    const char* gateway2;
    friend void PrintTo(const RuleRow& row, std::ostream* os) { *os << row.name; }
};

class PolicyRules : public ::testing::TestWithParam<RuleRow> {};

// The same destination leaves by a1 through the main table and by a2 through table 100, so adding
// and deleting the rule shows up as a change of the port's interface.
TEST_P(PolicyRules, AddAndDelAreNotifiedAndMoveThePortAtTheNextTick)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    // Without a rule pointing to table 100, this route has no effect on lookups, so the first view
    // is still expected on a1.
    ASSERT_TRUE(lab.sw(GetParam().tableRoute));
    auto events = changeSocket(lab);
    ASSERT_NE(events, nullptr);
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", GetParam().gateway1));
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a2", GetParam().gateway2));
    on.add(GetParam().statement);
    ASSERT_EQ(on.view(7).outIfIndex, lab.ifIndex("a1"));
    // A colon in the gateway marks the IPv6 row, and ip rule needs -6 there, as it works on the
    // IPv4 rules otherwise.
    const std::string v6 =
        std::string(GetParam().gateway1).find(':') != std::string::npos ? "-6 " : "";

    // Rules are tried from the lowest preference up, so pref 100 comes before the main table's
    // default rule at 32766.
    ASSERT_TRUE(lab.sw(v6 + "rule add " + GetParam().rule));
    EXPECT_TRUE(notified(*events, "rule")) << "the rule groups are subscribed";
    // One tick must be enough here, with no retries: the rule is already in the kernel and both
    // gateways were learnt before.
    on.agent().tick("rule");
    EXPECT_EQ(on.view(7).outIfIndex, lab.ifIndex("a2")) << "table 100 by the rule";
    EXPECT_EQ(on.view(7).nextHop, GetParam().gateway2);

    ASSERT_TRUE(lab.sw(v6 + "rule del " + GetParam().rule));
    EXPECT_TRUE(notified(*events, "rule"));
    on.agent().tick("rule");
    EXPECT_EQ(on.view(7).outIfIndex, lab.ifIndex("a1")) << "the main table again";
    EXPECT_TRUE(on.agent().removeAll());
}

INSTANTIATE_TEST_SUITE_P(
    Families, PolicyRules,
    ::testing::Values(RuleRow{"IPv4", "route add 10.9.0.0/16 via 10.2.0.1 dev a2 table 100",
                              "to 10.9.0.0/16 table 100 pref 100", "observe add 7 dip 10.9.0.9",
                              "10.1.0.1", "10.2.0.1"},
                      RuleRow{"IPv6",
                              "-6 route add 2001:db8:9::/48 via 2001:db8:2::1 dev a2 table 100",
                              "to 2001:db8:9::/48 table 100 pref 100",
                              "observe add 7 dip 2001:db8:9::9 sip 2001:db8::1", "2001:db8:1::1",
                              "2001:db8:2::1"}),
    erspan_test::RowName());

// Adds a single object, with no route using it, so the message can come only from the nexthop
// change itself.
TEST(NexthopNotifications, AreSubscribed)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    auto events = changeSocket(lab);
    ASSERT_NE(events, nullptr);
    ASSERT_TRUE(lab.sw("nexthop add id 1 via 10.1.0.1 dev a1"));
    EXPECT_TRUE(notified(*events, "nexthop"));
}

// Takes the link down and up from both ends and checks that linkUp follows without sending the
// kernel a single further request.
TEST(LinkTable, FollowsALinkDownAndUpFromTheNotificationsAlone)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    const uint32_t a1 = lab.ifIndex("a1");
    ASSERT_TRUE(l3->linkUp(a1));
    // The counter is read after the table has been filled and used once, so any request from here
    // on would be an extra one.
    const uint64_t asked = l3->netlink().requests();

    // The kernel tells before ip(8) returns: the next answer has it.
    ASSERT_TRUE(lab.sw("link set a1 down"));
    // Asked once without waiting, since the notification is already queued when the command
    // returns. The carrier's return and loss further down may lag, so those checks poll.
    EXPECT_FALSE(l3->linkUp(a1));
    ASSERT_TRUE(lab.sw("link set a1 up"));
    EXPECT_TRUE(netns_lab::waitFor([&] { return l3->linkUp(a1); }, kKernelSettles))
        << "the carrier comes back a moment after the link";
    // The carrier seen from the peer's side too.
    ASSERT_TRUE(lab.rt("link set b1 down"));
    EXPECT_TRUE(netns_lab::waitFor([&] { return !l3->linkUp(a1); }, kKernelSettles));
    EXPECT_EQ(l3->netlink().requests(), asked) << "answered from the table, never asked";
    EXPECT_EQ(l3->failure(), "");
}

// The table goes by interface index, not name. The old index must stop answering once a2 is
// deleted, and the new a2 must be found under its new index.
TEST(LinkTable, ForgetsADeletedInterfaceAndFindsTheOneMadeAgain)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    const uint32_t old = lab.ifIndex("a2");
    uint32_t vsi = 0;
    ASSERT_EQ(l3->vsiOf(old, &vsi), sim::code::kOk);

    ASSERT_TRUE(lab.sw("link del a2"));
    EXPECT_FALSE(l3->linkUp(old));
    EXPECT_FALSE(l3->supportsErspan(old));
    EXPECT_EQ(l3->vsiOf(old, &vsi), sim::code::kNoVsi);
    EXPECT_EQ(l3->linkTable().find(old), nullptr);

    // Deleting one end of a veth pair removes the other as well, so both a2 and b2 have to be made
    // again.
    ASSERT_TRUE(lab.veth("a2", "b2"));
    const uint32_t made = lab.ifIndex("a2");
    ASSERT_NE(made, old);
    EXPECT_TRUE(netns_lab::waitFor([&] { return l3->linkUp(made); }, kKernelSettles));
    EXPECT_EQ(l3->interfaceName(made), "a2");
    ASSERT_EQ(l3->vsiOf(made, &vsi), sim::code::kOk);
    EXPECT_EQ(vsi, erspan_linux::kVsiBase + made);

    // A re-dump (as after lost notifications) finds the same.
    const size_t links = l3->linkTable().size();
    // A full dump must neither lose the new link nor bring back the deleted one, so the size is
    // compared before and after.
    EXPECT_EQ(l3->resyncLinks(), 0);
    EXPECT_EQ(l3->linkTable().size(), links);
    EXPECT_NE(l3->linkTable().find(made), nullptr);
    EXPECT_EQ(l3->failure(), "");
}

// Overruns the link event socket on purpose and checks that the next question is answered from a
// fresh dump instead of a stale table.
TEST(LinkTable, LostNotificationsMakeItDumpAgain)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    erspan_linux::KernelL3Config config;
    config.linkEventBuffer = 1;  // the kernel's least: a burst overruns it
    auto l3 = netns_lab::openKernel(lab, config);
    ASSERT_NE(l3, nullptr);
    ASSERT_TRUE(l3->linkUp(lab.ifIndex("a1")));
    std::string batch;
    // Makes 16 veth pairs, 32 links, in one ip process. The table's socket is not read meanwhile,
    // so their notifications pile up in the small buffer.
    for (int i = 0; i < 16; ++i) {
        batch +=
            "link add x" + std::to_string(i) + " type veth peer name y" + std::to_string(i) + "\n";
    }
    const netns_lab::Output made =
        netns_lab::run("sh -c 'printf \"" + batch + "\" | ip -n " + lab.switchNs() + " -batch -'");
    ASSERT_EQ(made.status, 0) << made.text;
    ASSERT_TRUE(lab.sw("link set a1 down"));
    // Read just before the question, so the difference below covers that one linkUp call: a
    // request per link would show as dozens instead of 1.
    const uint64_t asked = l3->netlink().requests();
    EXPECT_FALSE(l3->linkUp(lab.ifIndex("a1"))) << "the dump after the loss has it";
    EXPECT_EQ(l3->netlink().requests() - asked, 1u) << "one dump, not a request per link";
    EXPECT_EQ(l3->linkTable().size(), 3u + 32u) << "lo, a1, a2 and the 16 pairs";
    EXPECT_NE(l3->linkTable().find(lab.ifIndex("y15")), nullptr);
    EXPECT_EQ(l3->failure(), "");
}

// Counts the requests of a tick in which nothing has changed, to keep the cost per record from
// growing unnoticed.
TEST(LinkTable, AnUnchangedRecordAsksTheKernelForItsRouteAndItsNeighbourOnly)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", "10.1.0.1"));
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", "2001:db8:1::1"));
    on.add(
        "observe add 7 dip 10.9.0.9 ecmp-mark 1\nobserve add 8 dip 2001:db8:9::9 sip 2001:db8::1");
    ASSERT_TRUE(on.view(7).resolved && on.view(8).resolved);
    // This first tick lets anything left over from adding the observes settle, so the next one
    // measures the steady state.
    on.agent().tick("timer");
    const uint64_t before = on.l3().netlink().requests();
    on.agent().tick("timer");
    // Two records with two requests each, one for the route and one for the neighbour, make 4.
    // Link questions must add nothing, as the table answers them.
    EXPECT_EQ(on.l3().netlink().requests() - before, 2u * 2u);
    EXPECT_TRUE(on.agent().removeAll());
}

}  // namespace
