// SPDX-License-Identifier: Apache-2.0
// A chassis under faults: table-sync messages lost, doubled, late or out of
// order on their way to one board; a line card that restarts; the main board
// failing over to its SMB; a board's memory or L3 service out for some ticks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "erspan_api.h"
#include "sim/sim.h"

namespace {

constexpr sim::Vrf kVrf{0, 0};
constexpr uint32_t kOb = 7;
const sim::Mac kMacA = sim::mac("00:11:22:33:44:01");
const sim::Mac kMacB = sim::mac("00:11:22:33:44:02");

PortObserveCfg observeV4(uint32_t obIndex, const char* dip) {
    PortObserveCfg cfg{};
    cfg.obIndex = obIndex;
    cfg.ipType = ERSPAN_IP_TYPE_V4;
    cfg.dipV4 = sim::ipv4(dip);
    cfg.sipV4 = sim::ipv4("192.0.2.1");
    return cfg;
}

// main, smb1 and lpu1, each with the same L3 tables: a route over port 3 and
// a second next hop over port 4 that takes over when port 3 goes down.
class ChassisFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        chassis().addBoard("smb1", sim::Role::Smb);
        chassis().addBoard("lpu1", sim::Role::Lpu);
        for (sim::Board* b : chassis().boards()) {
            sim::L3Service& l3 = b->l3();
            l3.addInterface(10, 500);
            l3.addInterface(11, 501);
            l3.addPort(3);
            l3.addPort(4);
            l3.addRoute(kVrf, "10.9.0.0/16",
                        {{sim::ipv4("10.1.0.1"), 10}, {sim::ipv4("10.2.0.1"), 11}});
            l3.setArp(kVrf, 10, sim::ipv4("10.1.0.1"), {kMacA, 0, 3});
            l3.setArp(kVrf, 11, sim::ipv4("10.2.0.1"), {kMacB, 0, 4});
        }
    }
    void TearDown() override {
        EXPECT_TRUE(chassis().memory().outstanding().empty()) << "mirror memory outstanding";
        EXPECT_TRUE(chassis().memory().errors().empty()) << "bad frees of mirror memory";
    }

    static sim::Chassis& chassis() { return sim::chassis(); }
    static sim::MirrorCore& core() { return chassis().core(); }
    static sim::Board& board(const char* name) { return chassis().board(name); }
    static void linkEverywhere(uint32_t port, bool up) {
        for (sim::Board* b : chassis().boards()) {
            b->l3().setLink(port, up);
        }
    }
    static uint32_t storedOut(const char* name, uint32_t obIndex = kOb) {
        const auto rec = board(name).db().mirrorArps().get(sim::key(0, obIndex));
        return rec ? rec->outIfIndex : 0xFFFFFFFFu;
    }
    static bool reported(const std::string& words) {
        for (const std::string& text : chassis().reports().texts()) {
            if (text.find(words) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    static sim::Mac headMac(const char* name, uint32_t obIndex = kOb) {
        const ArpHeadMsg* head = board(name).observe().head(obIndex);
        sim::Mac mac{};
        if (head != nullptr) {
            std::memcpy(mac.data(), head->nhMac, mac.size());
        }
        return mac;
    }
    static uint32_t programmedOut(const char* name, uint32_t obIndex = kOb) {
        const sim::ProgrammedPort* port = board(name).observe().port(obIndex);
        return port != nullptr && port->programmed ? port->info.outIfIndex : 0u;
    }
};

// ---- table-sync bus ----

TEST_F(ChassisFaultTest, DroppedRefreshLeavesOnlyThatBoardOnTheOldRecord) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Drop});
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);
    EXPECT_EQ(storedOut(sim::kMainBoard), 4u);
    EXPECT_EQ(storedOut("smb1"), 4u);
    EXPECT_EQ(storedOut("lpu1"), 3u);
    EXPECT_EQ(chassis().busFaults().injected(sim::SyncFaultKind::Drop), 1u);
    EXPECT_EQ(chassis().journal().count("core.syncDropped"), 1u);

    // The main board sees no difference any more: only the next change heals.
    core().tick(sim::kMainBoard);
    EXPECT_EQ(storedOut("lpu1"), 3u);
    linkEverywhere(3, true);
    linkEverywhere(4, false);
    core().tick(sim::kMainBoard);
    EXPECT_EQ(storedOut("lpu1"), 3u);  // the main board's record went back to 3
    EXPECT_EQ(storedOut(sim::kMainBoard), 3u);
}

TEST_F(ChassisFaultTest, LineCardTakesARefreshIntoItsTableButNotItsHardware) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);
    EXPECT_EQ(storedOut("lpu1"), 4u);
    EXPECT_EQ(programmedOut("lpu1"), 3u);
    // Its own refresh now finds the record it holds current: nothing re-programs it.
    core().tick("lpu1");
    EXPECT_EQ(programmedOut("lpu1"), 3u);
    // Timers firing in the same instant keep hardware and record together.
    linkEverywhere(3, true);
    linkEverywhere(4, false);
    core().tickTogether({sim::kMainBoard, "smb1", "lpu1"});
    EXPECT_EQ(storedOut("lpu1"), 3u);
    EXPECT_EQ(programmedOut("lpu1"), 3u);
    EXPECT_EQ(programmedOut("smb1"), 3u);
}

TEST_F(ChassisFaultTest, BoardThatTicksItselfHealsALostRefresh) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Drop});
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);
    ASSERT_EQ(storedOut("lpu1"), 3u);
    core().tick("lpu1");
    EXPECT_EQ(storedOut("lpu1"), 4u);
    EXPECT_EQ(programmedOut("lpu1"), 4u);
}

TEST_F(ChassisFaultTest, DuplicatedMessagesChangeNothingButAReport) {
    chassis().busFaults().add({ERSPAN_SYNC_ARP_ADD, "", sim::SyncFaultKind::Duplicate, 1, 0});
    chassis().busFaults().add({ERSPAN_SYNC_AIB_ADD, "", sim::SyncFaultKind::Duplicate, 1, 0});
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    EXPECT_EQ(chassis().journal().count("ERSPAN_WriteMirrorArp"), 4u);
    EXPECT_EQ(storedOut("smb1"), 3u);
    EXPECT_EQ(storedOut("lpu1"), 3u);
    // The second hold of the same pair is refused on the SMB; nothing else moves.
    EXPECT_EQ(board("smb1").aib().held().size(), 2u);
    EXPECT_TRUE(reported("Hold L3 aib"));
    EXPECT_TRUE(board("lpu1").aib().binding(kOb).has_value());

    chassis().busFaults().add({ERSPAN_SYNC_AIB_DEL, "", sim::SyncFaultKind::Duplicate, 1, 0});
    chassis().busFaults().add({ERSPAN_SYNC_ARP_DEL, "", sim::SyncFaultKind::Duplicate, 1, 0});
    core().removeObservePort(sim::key(0, kOb));
    for (sim::Board* b : chassis().boards()) {
        EXPECT_TRUE(chassis().unreferencedAibs(*b).empty()) << b->name();
        EXPECT_TRUE(b->aib().bindings().empty()) << b->name();
        EXPECT_EQ(b->db().mirrorArps().size(), 0u) << b->name();
    }
}

TEST_F(ChassisFaultTest, AddDelayedPastTheDeleteLeavesARecordNoPortOwns) {
    chassis().busFaults().add({ERSPAN_SYNC_ARP_ADD, "lpu1", sim::SyncFaultKind::Delay, 1});
    chassis().busFaults().add({ERSPAN_SYNC_AIB_ADD, "smb1", sim::SyncFaultKind::Delay, 1});
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    EXPECT_FALSE(board("lpu1").db().mirrorArps().contains(sim::key(0, kOb)));
    EXPECT_EQ(board("smb1").aib().held().size(), 0u);
    core().removeObservePort(sim::key(0, kOb));
    core().tick(sim::kMainBoard);  // the late messages arrive at the end of it

    EXPECT_EQ(storedOut("lpu1"), 3u);
    EXPECT_EQ(board("smb1").aib().held().size(), 2u);
    EXPECT_EQ(chassis().unreferencedAibs(board("smb1")).size(), 0u);  // its AibRes came too
    EXPECT_EQ(board("smb1").db().aibRes().size(), 1u);
    // Nothing on those boards ever removes them: their refresh finds no configuration.
    core().tickTogether({sim::kMainBoard, "smb1", "lpu1"});
    EXPECT_EQ(storedOut("lpu1"), 3u);
    EXPECT_TRUE(reported("Get observe port db failed"));
}

TEST_F(ChassisFaultTest, DelayedMessageArrivesAfterTheLaterOnes) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Delay, 2});
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);  // record to 4; lpu1's copy is on its way for 2 ticks
    linkEverywhere(3, true);
    linkEverywhere(4, false);
    core().tick(sim::kMainBoard);  // record back to 3; lpu1 gets this one at once, then the late one
    EXPECT_EQ(storedOut(sim::kMainBoard), 3u);
    EXPECT_EQ(storedOut("lpu1"), 4u);
    EXPECT_TRUE(chassis().busFaults().held().empty());
}

TEST_F(ChassisFaultTest, ReorderedMessageIsAppliedAfterTheNextOneWhateverItsId) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    core().addObservePort(observeV4(8, "10.9.0.8"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Reorder});
    const size_t mark = chassis().journal().mark();
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);  // 21, 21, 4 for 7, then 21, 21, 4 for 8
    std::vector<std::string> onLpu;
    for (const sim::Call& call : chassis().journal().since(mark)) {
        if (call.board == "lpu1" && (call.name == "core.syncHeld" || call.name == "core.recordHead" ||
                                     call.name == "ERSPAN_WriteMirrorArp")) {
            onLpu.push_back(call.name);
        }
    }
    const std::vector<std::string> expected{"core.recordHead", "core.recordHead", "core.syncHeld",
                                            "core.recordHead", "ERSPAN_WriteMirrorArp",
                                            "core.recordHead", "ERSPAN_WriteMirrorArp"};
    EXPECT_EQ(onLpu, expected);
    EXPECT_EQ(storedOut("lpu1", 7), 4u);
    EXPECT_EQ(storedOut("lpu1", 8), 4u);
}

TEST_F(ChassisFaultTest, HeadDroppedWithAChangeStaysOldUntilTheMacMovesAgain) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_HEAD, "lpu1", sim::SyncFaultKind::Drop, 1, 2});
    linkEverywhere(3, false);  // out info and MAC change: one head, twice, then never again
    core().tick(sim::kMainBoard);
    ASSERT_NE(board("smb1").observe().head(kOb), nullptr);
    EXPECT_EQ(headMac("smb1"), kMacB);
    EXPECT_EQ(board("lpu1").observe().head(kOb), nullptr);
    core().tick(sim::kMainBoard);
    EXPECT_EQ(board("lpu1").observe().head(kOb), nullptr);
}

TEST_F(ChassisFaultTest, HeadDroppedForAMacAloneComesBackNextTick) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_HEAD, "lpu1", sim::SyncFaultKind::Drop, 1, 2});
    const sim::Mac moved = sim::mac("00:11:22:33:44:99");
    for (sim::Board* b : chassis().boards()) {
        b->l3().arp(kVrf, 10, sim::ipv4("10.1.0.1"))->mac = moved;
    }
    core().tick(sim::kMainBoard);
    EXPECT_EQ(board("lpu1").observe().head(kOb), nullptr);
    // The stored record keeps the old MAC (a MAC alone is no change), so the
    // head goes out again on every tick.
    core().tick(sim::kMainBoard);
    ASSERT_NE(board("lpu1").observe().head(kOb), nullptr);
    EXPECT_EQ(headMac("lpu1"), moved);
}

// ---- line card restart ----

TEST_F(ChassisFaultTest, RestartedLineCardGetsTablesBindingAndPortsBack) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Drop});
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);
    ASSERT_EQ(storedOut("lpu1"), 3u);

    core().restart("lpu1");
    EXPECT_EQ(board("lpu1").db().mirrorArps().rows().size(), 1u);
    EXPECT_EQ(storedOut("lpu1"), 4u);  // the replay is the resync
    EXPECT_TRUE(board("lpu1").db().configs().contains(sim::key(0, kOb)));
    ASSERT_TRUE(board("lpu1").aib().binding(kOb).has_value());
    EXPECT_EQ(board("lpu1").aib().binding(kOb)->aib2Id, 2001u);
    const sim::ProgrammedPort* port = board("lpu1").observe().port(kOb);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->programmed);
    EXPECT_EQ(port->info.outIfIndex, 4u);
    EXPECT_EQ(port->origin, "restart");
    // Heads are not a table: the board has none until the next-hop MAC changes.
    EXPECT_EQ(board("lpu1").observe().head(kOb), nullptr);

    core().tick("lpu1");  // its timer runs again
    EXPECT_EQ(chassis().journal().select({{"ERSPAN_ProcTimerMsg"}, "lpu1", {}, 0}).size(), 1u);
    EXPECT_EQ(storedOut("lpu1"), 4u);
}

TEST_F(ChassisFaultTest, RestartedSmbHoldsThePairAgainWithoutALeak) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    core().restart("smb1");
    EXPECT_EQ(board("smb1").aib().held().size(), 2u);
    EXPECT_TRUE(chassis().unreferencedAibs(board("smb1")).empty());
    core().removeObservePort(sim::key(0, kOb));
    EXPECT_TRUE(board("smb1").aib().held().empty());
    EXPECT_TRUE(board("smb1").aib().bindings().empty());
}

TEST_F(ChassisFaultTest, MainBoardDoesNotRestart) {
    EXPECT_THROW(core().restart(sim::kMainBoard), std::invalid_argument);
}

// ---- main-board switchover ----

TEST_F(ChassisFaultTest, SmbTakesOverWithItsRecordsAndAibs) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    sim::Board& next = chassis().switchover();
    EXPECT_EQ(next.name(), "smb1");
    EXPECT_EQ(&chassis().mainBoard(), &next);
    EXPECT_EQ(next.answers().isMmb, 1u);
    EXPECT_EQ(next.answers().isSmbOrCmb, 0u);
    EXPECT_EQ(chassis().boards().size(), 2u);
    EXPECT_EQ(next.aib().allocated().size(), 2u);
    EXPECT_TRUE(next.aib().held().empty());
    EXPECT_TRUE(chassis().aibLeaks().empty());

    // A new port gets AIBs of its own, never one the old main board had lent.
    core().addObservePort(observeV4(8, "10.9.0.8"));
    const auto res8 = next.db().aibRes().get(sim::key(0, 8));
    ASSERT_TRUE(res8.has_value());
    EXPECT_NE(res8->aib2Id, 2001u);
    EXPECT_GT(res8->aib2Ver, 1u);
    EXPECT_EQ(programmedOut("lpu1", 8), 3u);

    // Ticks run on the new main board and reach the line card.
    linkEverywhere(3, false);
    core().tick("smb1");
    EXPECT_EQ(storedOut("lpu1"), 4u);
    EXPECT_EQ(storedOut("lpu1", 8), 4u);

    core().removeObservePort(sim::key(0, kOb));
    core().removeObservePort(sim::key(0, 8));
    EXPECT_TRUE(next.aib().allocated().empty());
    EXPECT_TRUE(chassis().aibLeaks().empty());
    EXPECT_TRUE(board("lpu1").aib().bindings().empty());
    EXPECT_EQ(next.db().mirrorArps().size(), 0u);
}

TEST_F(ChassisFaultTest, NewMainBoardKeepsTheBindingItMadeAsSmb) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    sim::Board& next = chassis().switchover();
    core().removeObservePort(sim::key(0, kOb));
    // The main board's delete frees the pair and never unbinds: the binding
    // the board made as an SMB outlives the pair.
    EXPECT_TRUE(next.aib().allocated().empty());
    ASSERT_TRUE(next.aib().binding(kOb).has_value());
    EXPECT_EQ(next.aib().binding(kOb)->aib2Id, 2001u);
}

TEST_F(ChassisFaultTest, SwitchoverNeedsAStandby) {
    sim::reset();
    chassis().addBoard("lpu1", sim::Role::Lpu);
    EXPECT_THROW(chassis().switchover(), std::invalid_argument);
}

// ---- service outages ----

struct OutageCase {
    const char* name;
    sim::OutageKind kind;
};

// By name: the raw bytes would include the padding after the name.
void PrintTo(const OutageCase& row, std::ostream* os) { *os << row.name; }

class ChassisOutageTest : public ChassisFaultTest, public ::testing::WithParamInterface<OutageCase> {};

const std::vector<std::string> kAll{sim::kMainBoard, "smb1", "lpu1"};

TEST_P(ChassisOutageTest, OneTickOutageHealsAtTheNextTick) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().addOutage({sim::kMainBoard, GetParam().kind, 1});
    core().tickTogether(kAll);
    EXPECT_GT(chassis().faults().injected(), 0u);
    EXPECT_EQ(chassis().outagesInProgress(), 0u);
    // No resolution counts as no route: the record is replaced, announced,
    // and the main board's port taken down; the peers take the record only.
    EXPECT_EQ(storedOut(sim::kMainBoard), 0u);
    EXPECT_EQ(programmedOut(sim::kMainBoard), 0u);
    EXPECT_EQ(storedOut("lpu1"), 0u);
    EXPECT_EQ(programmedOut("lpu1"), 3u);
    core().tickTogether(kAll);
    for (const std::string& name : kAll) {
        EXPECT_EQ(storedOut(name.c_str()), 3u) << name;
        EXPECT_EQ(programmedOut(name.c_str()), 3u) << name;
    }
}

TEST_P(ChassisOutageTest, LongerOutageLeavesThatBoardsPortDownForGood) {
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().addOutage({"lpu1", GetParam().kind, 2});
    core().tickTogether(kAll);  // lpu1 takes its port down and announces no route
    core().tickTogether(kAll);  // the others resolve again and announce it to lpu1
    EXPECT_EQ(storedOut("lpu1"), 3u);
    EXPECT_EQ(programmedOut("lpu1"), 0u);
    // lpu1's refresh now finds its record current: nothing adds the port again.
    for (int i = 0; i < 3; ++i) {
        core().tickTogether(kAll);
    }
    EXPECT_EQ(storedOut("lpu1"), 3u);
    EXPECT_EQ(programmedOut("lpu1"), 0u);
    EXPECT_EQ(programmedOut(sim::kMainBoard), 3u);
    // A restart is the resync that heals it.
    core().restart("lpu1");
    EXPECT_EQ(programmedOut("lpu1"), 3u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChassisOutageTest,
                         ::testing::Values(OutageCase{"memory", sim::OutageKind::Memory},
                                           OutageCase{"l3", sim::OutageKind::L3}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
