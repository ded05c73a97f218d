// SPDX-License-Identifier: Apache-2.0
// The library on the Linux platform, through the agent's mirror core, in
// process: observe ports added, refreshed on ticks and removed, against
// the kernel of a namespace.
#include <gtest/gtest.h>

#include "agent_on_lab.h"
#include "observe_file.h"
#include "report_lines.h"

namespace {

using erspan_agent::Agent;
using erspan_agent::PortView;
using netns_lab::AgentOnLab;
using netns_lab::NetnsLab;

// Runs the agent's mirror core in this process against a lab network's real kernel state and
// checks where it sends an observe port's copies. Each test builds the network, creates an
// AgentOnLab on it, adds statements, then compares the port's view with the lab's own interface
// indexes and router MACs. The family tests take a FamilyRow, so the same steps run over IPv4 and
// IPv6. After a change to the network a test ticks the agent before it reads the view again,
// because the view is what the last add or tick left behind.
struct FamilyRow {
    const char* name;
    const char* statement;
    const char* gateway1;
    const char* gateway2;
    friend void PrintTo(const FamilyRow& row, std::ostream* os) { *os << row.name; }
};

class AgentFamilies : public ::testing::TestWithParam<FamilyRow> {};

TEST_P(AgentFamilies, EcmpGoesByTheFirstUsableNextHopAndMovesWhenItsLinkGoesDown)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    // With both neighbours known before the add, the port resolves at once and the first view
    // needs no tick. It also means the later move to a2 does not have to wait for an answer from
    // the second gateway.
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", GetParam().gateway1));
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a2", GetParam().gateway2));
    on.add(GetParam().statement);
    const PortView first = on.view(7);
    ASSERT_TRUE(first.resolved);
    EXPECT_TRUE(first.programmed);
    EXPECT_EQ(first.nextHop, GetParam().gateway1);
    EXPECT_EQ(first.outIfIndex, lab.ifIndex("a1"));
    EXPECT_EQ(first.mac, lab.routerMac("b1"));
    EXPECT_TRUE(first.ecmp);
    EXPECT_FALSE(first.direct);

    // The router's end goes down, so a1 loses its carrier while it stays configured. The kernel
    // notices in its own time, hence tickUntil and not a single tick.
    ASSERT_TRUE(lab.rt("link set b1 down"));
    ASSERT_TRUE(on.tickUntil(7, [&](const PortView& v) {
        return v.outIfIndex != first.outIfIndex;
    })) << "still out of a1 after its carrier went";
    const PortView moved = on.view(7);
    EXPECT_TRUE(moved.resolved);
    EXPECT_TRUE(moved.programmed);
    EXPECT_EQ(moved.nextHop, GetParam().gateway2);
    EXPECT_EQ(moved.outIfIndex, lab.ifIndex("a2"));
    EXPECT_EQ(moved.mac, lab.routerMac("b2"));
    EXPECT_EQ(on.agent().kernelFailure(), "");
    EXPECT_TRUE(on.agent().removeAll());
}

TEST_P(AgentFamilies, NeighbourMissedAtAddIsLearntByTheKernelAndResolvedAtALaterTick)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    on.add(GetParam().statement);
    EXPECT_FALSE(on.view(7).resolved) << "no neighbour in a fresh namespace";
    // The failed lookup at add is what makes the kernel ask the router, and a later tick picks up
    // the answer.
    ASSERT_TRUE(on.tickUntil(7, [](const PortView& v) { return v.resolved; }));
    const PortView learnt = on.view(7);
    EXPECT_EQ(learnt.nextHop, GetParam().gateway1);
    EXPECT_EQ(learnt.mac, lab.routerMac("b1")) << "the router's own answer";
    EXPECT_TRUE(learnt.programmed);
    EXPECT_TRUE(on.agent().removeAll());
}

TEST_P(AgentFamilies, ReplacedRouteIsFollowedAtTheNextTick)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", GetParam().gateway1));
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a2", GetParam().gateway2));
    on.add(GetParam().statement);
    ASSERT_EQ(on.view(7).nextHop, GetParam().gateway1);
    const bool v6 = std::string(GetParam().gateway1).find(':') != std::string::npos;
    // Replaces the route with two next hops by one through a2, which is why ecmp must be false
    // below.
    ASSERT_TRUE(
        lab.sw(std::string(v6 ? "-6 route replace 2001:db8:9::/48" : "route replace 10.9.0.0/16") +
               " via " + GetParam().gateway2 + " dev a2"));
    // One tick is enough: the route has changed by the time the command returns, and the second
    // gateway's neighbour was learnt above.
    on.agent().tick("timer");
    const PortView after = on.view(7);
    EXPECT_EQ(after.nextHop, GetParam().gateway2);
    EXPECT_EQ(after.outIfIndex, lab.ifIndex("a2"));
    EXPECT_FALSE(after.ecmp) << "one next hop left";
    EXPECT_TRUE(after.programmed);
    EXPECT_TRUE(on.agent().removeAll());
}

INSTANTIATE_TEST_SUITE_P(
    Families, AgentFamilies,
    ::testing::Values(FamilyRow{"IPv4ByArp", "observe add 7 dip 10.9.0.9 sip 192.0.2.1 ecmp-mark 1",
                                "10.1.0.1", "10.2.0.1"},
                      FamilyRow{"IPv6ByNd",
                                "observe add 7 dip 2001:db8:9::9 sip 2001:db8::1 ecmp-mark 1",
                                "2001:db8:1::1", "2001:db8:2::1"}),
    erspan_test::RowName());

TEST(AgentBridge, PortBehindABridgeIsTheOneThatLearntTheGateway)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(lab.sw("link add br0 type bridge"));
    ASSERT_TRUE(lab.veth("s1", "h1") && lab.veth("s2", "h2"));
    ASSERT_TRUE(lab.sw("link set s1 master br0") && lab.sw("link set s2 master br0"));
    ASSERT_TRUE(lab.sw("link set br0 up") && lab.sw("addr add 10.5.0.2/24 dev br0"));
    // The gateway address sits on h2 alone, so its answer enters the bridge through s2 and the
    // bridge learns that MAC there.
    ASSERT_TRUE(lab.rt("addr add 10.5.0.1/24 dev h2"));
    ASSERT_TRUE(lab.sw("route add 10.9.0.0/16 via 10.5.0.1 dev br0"));
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    on.add("observe add 3 dip 10.9.0.9");
    ASSERT_TRUE(on.tickUntil(3, [](const PortView& v) { return v.resolved; }));
    const PortView v = on.view(3);
    EXPECT_EQ(v.outIfIndex, lab.ifIndex("s2"));
    // The route names br0 and the copies leave by its member s2, so the two indexes must differ.
    EXPECT_EQ(v.l3IfIndex, lab.ifIndex("br0"));
    EXPECT_EQ(v.mac, lab.routerMac("h2"));
    EXPECT_TRUE(on.agent().removeAll());
}

TEST(AgentChecks, PortsThatTheKernelOrTheLibraryCannotServeAreRefusedBeforeAnyIsAdded)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    AgentOnLab on(lab);
    ASSERT_TRUE(on.ok());
    const struct {
        const char* statement;
        const char* error;
    } rows[] = {
        {"observe add 7 dip 10.9.0.9 out 99999", "observe 7: out 99999: no such interface"},
        {"observe add 7 dip 10.9.0.9 vrf 3", "observe 7: vrf 3 is not mapped to a VRF device"},
        {"observe add 300 dip 10.9.0.9", "observe 300: the library gives AIBs back only"},
        {"observe add 7 dip 10.9.0.9 vr 2", "observe 7: the library gives AIBs back only"},
    };
    for (const auto& row : rows) {
        const erspan_agent::ObserveFile file =
            erspan_agent::parseObserveFile("test", row.statement);
        // The statement has to parse, so that the refusal comes from check() and not from the
        // grammar.
        ASSERT_TRUE(file.ok()) << row.statement;
        std::string error;
        EXPECT_FALSE(on.agent().check(file.ports, error)) << row.statement;
        // A match at position 0 makes this a prefix comparison, so the message may go on after the
        // expected text.
        EXPECT_EQ(error.rfind(row.error, 0), 0u) << row.statement << "\n" << error;
    }
    EXPECT_TRUE(on.agent().views().empty());
}

}  // namespace
