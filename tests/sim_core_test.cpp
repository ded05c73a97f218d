// SPDX-License-Identifier: Apache-2.0
// The mirror core of the simulated switch driving the library end to end on
// a chassis of a main board, an SMB and an LPU board: configuration,
// programming, learning, refresh ticks and removal.
#include <gtest/gtest.h>

#include <cstring>

#include "erspan_api.h"
#include "sim/sim.h"

namespace {

// These tests follow one observe port through its life on a healthy chassis: added, programmed on
// all boards, re-resolved on ticks and removed. Calls go to core(), which runs the library on the
// main board and spreads the results to smb1 and lpu1 by table sync; the checks then read each
// board's observe, database and AIB state. Only the main board gets L3 tables here, so routing
// results seen on the other boards come from that sync. Changes to a neighbour take effect at the
// next tick, not at once.
constexpr sim::Vrf kVrf{0, 0};
constexpr uint32_t kObIndex = 7;

// Fields not set here stay zero, including the IPv6 addresses. The caller chooses the destination
// and with it the route that is hit.
PortObserveCfg observeV4(const char* dip)
{
    PortObserveCfg cfg{};
    cfg.obIndex = kObIndex;
    cfg.ipType = 1;
    cfg.dipV4 = sim::ipv4(dip);
    cfg.sipV4 = sim::ipv4("192.0.2.1");
    return cfg;
}

class SimCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        sim::chassis().addBoard("smb1", sim::Role::Smb);
        sim::chassis().addBoard("lpu1", sim::Role::Lpu);
        // Only the main board's tables are filled. The peers can therefore know out interface 3
        // and VSI 500 only from what the main board sends them.
        sim::L3Service& l3 = main().l3();
        l3.addInterface(10, 500);
        l3.addPort(3);
        // Port 4 has no neighbour yet; tests move or learn one there to get a changed out
        // interface.
        l3.addPort(4);
        l3.addRoute(kVrf, "10.9.0.0/16", {{sim::ipv4("10.1.0.1"), 10}});
        l3.setArp(kVrf, 10, sim::ipv4("10.1.0.1"), {sim::mac("00:11:22:33:44:55"), 0, 3});
    }
    static sim::Board& main() { return sim::chassis().board(sim::kMainBoard); }
    static sim::MirrorCore& core() { return sim::chassis().core(); }
};

TEST_F(SimCoreTest, AddedPortIsProgrammedOnEveryBoard)
{
    const sim::PortResult added = core().addObservePort(observeV4("10.9.0.9"));
    // The record and the AIB pair are set up by separate library calls with separate answers, so
    // both have to be 0.
    EXPECT_EQ(added.addArp, 0u);
    EXPECT_EQ(added.addAib, 0u);
    for (sim::Board* b : sim::chassis().boards()) {
        const sim::ProgrammedPort* port = b->observe().port(kObIndex);
        ASSERT_NE(port, nullptr) << b->name();
        EXPECT_TRUE(port->programmed) << b->name() << " answered " << port->result;
        EXPECT_EQ(port->info.outIfIndex, 3u) << b->name();
        // 500 is the VSI given to interface 10, the interface of the route's next hop.
        EXPECT_EQ(port->info.vsiIndex, 500u) << b->name();
        EXPECT_EQ(port->info.aib2Id, 2001u) << b->name();
        EXPECT_TRUE(b->db().configs().contains(sim::key(0, kObIndex)));
    }
    // The roles differ in what they keep: the SMB holds both AIBs of the pair, while the line card
    // binds the port to it.
    EXPECT_EQ(sim::chassis().board("smb1").aib().held().size(), 2u);
    EXPECT_TRUE(sim::chassis().board("lpu1").aib().binding(kObIndex).has_value());
    EXPECT_TRUE(sim::chassis().aibLeaks().empty());
}

TEST_F(SimCoreTest, EntryPointsAreJournaledWithTheBoardTheyRanOn)
{
    core().addObservePort(observeV4("10.9.0.9"));
    sim::JournalQuery entries;
    entries.kind = sim::CallKind::Entry;
    entries.board = "smb1";
    // The names are compared in call order: a peer takes in the record and the pair before it asks
    // for the route info that programs the port.
    EXPECT_EQ(sim::chassis().journal().names(entries),
              (std::vector<std::string>{"ERSPAN_WriteMirrorArp", "ERSPAN_AddAibRes",
                                        "ERSPAN_GetRouteInfo"}));
    // Same query with another board. The main board allocates through the Add calls, where the
    // peers only take over the results.
    entries.board = sim::kMainBoard;
    EXPECT_EQ(sim::chassis().journal().names(entries),
              (std::vector<std::string>{"ERSPAN_AddArp", "ERSPAN_AddAib", "ERSPAN_GetRouteInfo"}));
}

TEST_F(SimCoreTest, RouteInfoLeavesUnwrittenBytesAsPrefilled)
{
    const PortObserveCfg cfg = observeV4("10.9.0.9");
    core().addObservePort(cfg);
    // The answer buffer is filled with kRouteInfoFill before the call, so a byte that still has
    // this value was not written by the library. Callers must not read such fields.
    const sim::RouteInfoAnswer answer = core().routeInfo(sim::kMainBoard, cfg);
    ASSERT_EQ(answer.result, 0u);
    EXPECT_EQ(answer.info.reserved0[0], sim::kRouteInfoFill);
    EXPECT_EQ(answer.info.sipV6[0], sim::kRouteInfoFill) << "IPv4 answer leaves the IPv6 pair";
    EXPECT_EQ(answer.info.dipV4, cfg.dipV4);
}

TEST_F(SimCoreTest, LearntNeighbourResolvesOnTheNextTick)
{
    main().l3().addRoute(kVrf, "10.8.0.0/16", {{sim::ipv4("10.1.0.2"), 10}});
    // The next hop has no ARP entry, only a host that can answer. The neighbour must first be
    // learnt, and it sits on port 4.
    main().l3().addHost({kVrf, 10, sim::ipv4("10.1.0.2"), {sim::mac("00:00:00:00:00:02"), 0, 4}});
    core().addObservePort(observeV4("10.8.0.1"));
    EXPECT_FALSE(main().observe().isProgrammed(kObIndex)) << "no neighbour yet";
    // One learning request went out while the port was added; its result is picked up by the tick
    // below.
    EXPECT_EQ(sim::chassis().journal().count("core.learnArp"), 1u);

    core().tick(sim::kMainBoard);
    const sim::ProgrammedPort* port = main().observe().port(kObIndex);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->programmed);
    EXPECT_EQ(port->info.outIfIndex, 4u);
    // The tick programmed the port by adding it again now that the neighbour is known, not through
    // the original configuration call.
    EXPECT_EQ(port->origin, "non-dyn re-add");
    const auto peerRecord = sim::chassis().board("lpu1").db().mirrorArps().get(sim::key(0, 7));
    ASSERT_TRUE(peerRecord.has_value());
    EXPECT_EQ(peerRecord->outIfIndex, 4u) << "table-sync 4 reached the peers";
}

TEST_F(SimCoreTest, MacChangeMovesTheHeadOnlyAndRouteChangeReprograms)
{
    core().addObservePort(observeV4("10.9.0.9"));
    // Written straight into the main board's ARP entry. The peers' tables are untouched, so the
    // new head can reach them only by sync.
    main().l3().arp(kVrf, 10, sim::ipv4("10.1.0.1"))->mac = sim::mac("00:11:22:33:44:66");
    core().tick(sim::kMainBoard);
    for (sim::Board* b : sim::chassis().boards()) {
        const ArpHeadMsg* head = b->observe().head(kObIndex);
        ASSERT_NE(head, nullptr) << b->name();
        EXPECT_EQ(head->nhMac[5], 0x66) << b->name();
    }
    // Still the single programming from when the port was added: a new MAC needs only a new head.
    EXPECT_EQ(main().observe().port(kObIndex)->programCount, 1u);

    main().l3().arp(kVrf, 10, sim::ipv4("10.1.0.1"))->outIfIndex = 4;
    core().tick(sim::kMainBoard);
    EXPECT_EQ(main().observe().port(kObIndex)->programCount, 2u);
    EXPECT_EQ(main().observe().port(kObIndex)->info.outIfIndex, 4u);
    // A changed out interface does go to the hardware again: the old programming is taken out once
    // and the port programmed a second time.
    EXPECT_EQ(main().observe().removals().size(), 1u);
}

TEST_F(SimCoreTest, RemovedPortLeavesNothingBehind)
{
    core().addObservePort(observeV4("10.9.0.9"));
    const sim::RemoveResult removed = core().removeObservePort(sim::key(0, kObIndex));
    EXPECT_EQ(removed.delArp, 0u);
    EXPECT_EQ(removed.delAib, 0u);
    for (sim::Board* b : sim::chassis().boards()) {
        EXPECT_FALSE(b->observe().isProgrammed(kObIndex)) << b->name();
        EXPECT_FALSE(b->db().configs().contains(sim::key(0, kObIndex))) << b->name();
        EXPECT_EQ(b->db().mirrorArps().size(), 0u) << b->name();
        // The main board allocates AIBs and the SMB holds them, so both lists are checked on each
        // board whatever its role.
        EXPECT_TRUE(b->aib().allocated().empty() && b->aib().held().empty()) << b->name();
        EXPECT_TRUE(b->aib().bindings().empty()) << b->name();
    }
    // This fixture has no teardown check, so the memory balance is verified here.
    EXPECT_TRUE(sim::chassis().memory().outstanding().empty());
    EXPECT_TRUE(sim::chassis().memory().errors().empty());
    // A second removal answers kNotFound instead of reporting success for a port that is gone.
    EXPECT_EQ(core().removeObservePort(sim::key(0, kObIndex)).delArp, sim::code::kNotFound);
}

}  // namespace
