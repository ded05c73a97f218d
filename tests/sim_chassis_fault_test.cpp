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

// These tests put a chassis of a main board, an SMB and a line card through lost, doubled, late
// and reordered table-sync messages, restarts, a switchover and service outages. A typical test
// configures an observe port through core(), arms a fault, changes the L3 tables, ticks, and then
// compares each board's stored mirror record with the port it has programmed. All state lives in
// one global chassis that SetUp rebuilds, so tests share nothing. Order matters: a bus rule acts
// on messages sent after it is added, and a link change shows in the records only after a tick.
constexpr sim::Vrf kVrf{0, 0};
// Default index of the helpers below. Tests that need a second port use 8, so both can exist side
// by side.
constexpr uint32_t kOb = 7;
// The MAC tells which next hop was taken: kMacA belongs to the neighbour behind port 3, kMacB to
// the one behind port 4.
const sim::Mac kMacA = sim::mac("00:11:22:33:44:01");
const sim::Mac kMacB = sim::mac("00:11:22:33:44:02");

// The value-initialised struct leaves every field not set here at zero, which is why the tests
// look the port up under sim::key(0, obIndex). The destination has to lie inside the route the
// fixture adds, or nothing resolves.
PortObserveCfg observeV4(uint32_t obIndex, const char* dip)
{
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
    // The main board exists after the reset and is not added here. The two other boards are added
    // before the loop, so boards() yields all three and each gets its tables.
    void SetUp() override
    {
        sim::reset();
        chassis().addBoard("smb1", sim::Role::Smb);
        chassis().addBoard("lpu1", sim::Role::Lpu);
        for (sim::Board* b : chassis().boards()) {
            sim::L3Service& l3 = b->l3();
            l3.addInterface(10, 500);
            l3.addInterface(11, 501);
            l3.addPort(3);
            l3.addPort(4);
            // Next hops through interface 10 (port 3) and interface 11 (port 4). With both links
            // up the tests expect out interface 3, and 4 once port 3 is down.
            l3.addRoute(kVrf, "10.9.0.0/16",
                        {{sim::ipv4("10.1.0.1"), 10}, {sim::ipv4("10.2.0.1"), 11}});
            l3.setArp(kVrf, 10, sim::ipv4("10.1.0.1"), {kMacA, 0, 3});
            l3.setArp(kVrf, 11, sim::ipv4("10.2.0.1"), {kMacB, 0, 4});
        }
    }
    // Runs after every test here, including the parameterised ones, so a path that forgets to free
    // mirror memory fails even where the test itself checks something else.
    void TearDown() override
    {
        EXPECT_TRUE(chassis().memory().outstanding().empty()) << "mirror memory outstanding";
        EXPECT_TRUE(chassis().memory().errors().empty()) << "bad frees of mirror memory";
    }

    static sim::Chassis& chassis() { return sim::chassis(); }
    static sim::MirrorCore& core() { return chassis().core(); }
    static sim::Board& board(const char* name) { return chassis().board(name); }
    // Changes the link in every board's own L3 tables, since a change on one board alone would
    // leave the boards resolving differently. Nothing is recomputed here: the records follow at
    // the next tick.
    static void linkEverywhere(uint32_t port, bool up)
    {
        for (sim::Board* b : chassis().boards()) {
            b->l3().setLink(port, up);
        }
    }
    // Out interface in the board's stored record. 0xFFFFFFFF means there is no record at all,
    // which is different from 0, the value of a record that exists but did not resolve.
    static uint32_t storedOut(const char* name, uint32_t obIndex = kOb)
    {
        const auto rec = board(name).db().mirrorArps().get(sim::key(0, obIndex));
        return rec ? rec->outIfIndex : 0xFFFFFFFFu;
    }
    // Substring match, so callers can pass a fixed part of a report whose remaining text varies.
    static bool reported(const std::string& words)
    {
        for (const std::string& text : chassis().reports().texts()) {
            if (text.find(words) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Without a head the result is all zeros, so a comparison with a real MAC fails cleanly
    // instead of reading through null. Tests that must prove a head is absent check head() itself.
    static sim::Mac headMac(const char* name, uint32_t obIndex = kOb)
    {
        const ArpHeadMsg* head = board(name).observe().head(obIndex);
        sim::Mac mac{};
        if (head != nullptr) {
            std::memcpy(mac.data(), head->nhMac, mac.size());
        }
        return mac;
    }
    // Answers 0 both when the board has no entry for the port and when the entry exists but is not
    // programmed. Compare with storedOut() to see whether the record or the programming is behind.
    static uint32_t programmedOut(const char* name, uint32_t obIndex = kOb)
    {
        const sim::ProgrammedPort* port = board(name).observe().port(obIndex);
        return port != nullptr && port->programmed ? port->info.outIfIndex : 0u;
    }
};

// ---- table-sync bus ----

TEST_F(ChassisFaultTest, DroppedRefreshIsHealedByTheMainBoardsDigest)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    // Added after the port, so the initial messages pass. The rule hits one refresh to lpu1, while
    // smb1 still receives its own copy.
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Drop});
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);
    EXPECT_EQ(chassis().busFaults().injected(sim::SyncFaultKind::Drop), 1u);
    EXPECT_EQ(chassis().journal().count("core.syncDropped"), 1u);
    // The digest at the end of the tick shows lpu1 behind: it resyncs.
    EXPECT_EQ(chassis().journal().count("core.digestDiffers"), 1u);
    for (const char* name : {sim::kMainBoard, "smb1", "lpu1"}) {
        EXPECT_EQ(storedOut(name), 4u) << name;
        EXPECT_EQ(programmedOut(name), 4u) << name;
        EXPECT_EQ(board(name).sync().status, sim::SyncStatus::InSync) << name;
    }
    // Only the board that fell behind is resynced; smb1 received the refresh and must not be
    // replayed as well.
    EXPECT_EQ(board("lpu1").sync().resyncs, 1u);
    EXPECT_EQ(board("smb1").sync().resyncs, 0u);
    // Clearing the rules keeps what they did: the counts by kind still add up.
    chassis().busFaults().clear();
    EXPECT_EQ(chassis().busFaults().injected(sim::SyncFaultKind::Drop), 1u);
    EXPECT_EQ(chassis().busFaults().injected(), 1u);
}

TEST_F(ChassisFaultTest, WithoutDigestsTheNextMessageShowsTheGap)
{
    // Period 0 turns the digests off, so a lost message stays unnoticed until a later one arrives.
    core().setDigestPeriod(0);
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Drop});
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);
    // The main board has moved to 4 while lpu1 still holds 3. Its status stays InSync because a
    // board can only judge by what has reached it.
    EXPECT_EQ(storedOut("lpu1"), 3u);
    EXPECT_EQ(board("lpu1").sync().status, sim::SyncStatus::InSync) << "nothing shows the loss yet";
    core().addObservePort(observeV4(8, "10.9.0.8"));  // the main board's next message
    EXPECT_EQ(chassis().journal().count("core.syncGap"), 1u);
    // The resync brings the old loss up to date too: port 7 goes from 3 to 4, although the message
    // that revealed the gap was about port 8.
    EXPECT_EQ(storedOut("lpu1"), 4u);
    EXPECT_EQ(storedOut("lpu1", 8), 4u);
    EXPECT_EQ(board("lpu1").sync().status, sim::SyncStatus::InSync);
    core().removeObservePort(sim::key(0, 8));
}

TEST_F(ChassisFaultTest, LineCardProgramsItsPortFromARefreshItTakesIn)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);
    EXPECT_EQ(storedOut("lpu1"), 4u);
    EXPECT_EQ(programmedOut("lpu1"), 4u);
    // The origin shows which path programmed the port: here the arriving refresh, not the line
    // card's own tick.
    EXPECT_EQ(board("lpu1").observe().port(kOb)->origin, "sync 4");
    // Without re-programming on table-sync 4, the end of the next tick does it.
    core().setReprogramOnRefreshSync(false);
    // Port 4 goes down as port 3 comes up, which leaves port 3 as the only usable next hop and
    // forces the record back from 4 to 3.
    linkEverywhere(3, true);
    linkEverywhere(4, false);
    core().tick(sim::kMainBoard);
    EXPECT_EQ(storedOut("lpu1"), 3u);
    // For one tick the record and the hardware view disagree: stored 3, programmed 4. The
    // following tick closes the difference and leaves the origin "reconcile".
    EXPECT_EQ(programmedOut("lpu1"), 4u);
    core().tick(sim::kMainBoard);
    EXPECT_EQ(programmedOut("lpu1"), 3u);
    EXPECT_EQ(board("lpu1").observe().port(kOb)->origin, "reconcile");
}

TEST_F(ChassisFaultTest, BoardThatTicksItselfHealsALostRefresh)
{
    // With digests off and no further message from the main board, only the line card's own tick
    // can bring the change.
    core().setDigestPeriod(0);
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Drop});
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);
    ASSERT_EQ(storedOut("lpu1"), 3u);
    core().tick("lpu1");
    EXPECT_EQ(storedOut("lpu1"), 4u);
    EXPECT_EQ(programmedOut("lpu1"), 4u);
}

TEST_F(ChassisFaultTest, DuplicatedMessagesAreAppliedOnce)
{
    // The empty board name matches every peer, and the final 0 lifts the limit on how often the
    // rule fires, so both smb1 and lpu1 get each message twice.
    chassis().busFaults().add({ERSPAN_SYNC_ARP_ADD, "", sim::SyncFaultKind::Duplicate, 1, 0});
    chassis().busFaults().add({ERSPAN_SYNC_AIB_ADD, "", sim::SyncFaultKind::Duplicate, 1, 0});
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    EXPECT_EQ(chassis().journal().count("ERSPAN_WriteMirrorArp"), 2u);
    // Two message types to two peers make four surplus copies, each thrown away as old. That is
    // why the record is written only twice above, once per peer.
    EXPECT_EQ(chassis().journal().count("core.syncOld"), 4u);
    EXPECT_EQ(storedOut("smb1"), 3u);
    EXPECT_EQ(storedOut("lpu1"), 3u);
    // The two AIBs of the port's single pair. Applying the doubled message would have tried to
    // hold them again, which the report check below would show.
    EXPECT_EQ(board("smb1").aib().held().size(), 2u);
    EXPECT_FALSE(reported("Hold L3 aib")) << "no second hold";
    EXPECT_TRUE(board("lpu1").aib().binding(kOb).has_value());

    // The same for removal: a second copy of a delete must neither release an AIB twice nor throw
    // the board out of sync.
    chassis().busFaults().add({ERSPAN_SYNC_AIB_DEL, "", sim::SyncFaultKind::Duplicate, 1, 0});
    chassis().busFaults().add({ERSPAN_SYNC_ARP_DEL, "", sim::SyncFaultKind::Duplicate, 1, 0});
    core().removeObservePort(sim::key(0, kOb));
    for (sim::Board* b : chassis().boards()) {
        EXPECT_TRUE(chassis().unreferencedAibs(*b).empty()) << b->name();
        EXPECT_TRUE(b->aib().bindings().empty()) << b->name();
        EXPECT_EQ(b->db().mirrorArps().size(), 0u) << b->name();
        EXPECT_EQ(b->sync().status, sim::SyncStatus::InSync) << b->name();
    }
}

TEST_F(ChassisFaultTest, AddDelayedPastTheDeleteIsNotApplied)
{
    // Each rule holds back one message for one tick, long enough for the port to be removed before
    // the message lands.
    chassis().busFaults().add({ERSPAN_SYNC_ARP_ADD, "lpu1", sim::SyncFaultKind::Delay, 1});
    chassis().busFaults().add({ERSPAN_SYNC_AIB_ADD, "smb1", sim::SyncFaultKind::Delay, 1});
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    EXPECT_EQ(board("smb1").aib().held().size(), 0u);
    // Only the message to smb1 is delayed, yet lpu1 has no binding either, because the pair goes
    // to the line cards after the SMB has it.
    EXPECT_FALSE(board("lpu1").aib().binding(kOb).has_value()) << "the line card waits for the SMB";
    core().removeObservePort(sim::key(0, kOb));
    core().tick(sim::kMainBoard);  // the late messages arrive at the end of it, too old

    // Had the late adds been applied, the boards would now keep a record, a pair and held AIBs for
    // a port that no longer exists, with no delete left to remove them.
    for (const char* name : {"smb1", "lpu1"}) {
        EXPECT_EQ(storedOut(name), 0xFFFFFFFFu) << name;
        EXPECT_TRUE(board(name).db().aibRes().rows().empty()) << name;
        EXPECT_TRUE(board(name).aib().held().empty()) << name;
        EXPECT_TRUE(board(name).aib().bindings().empty()) << name;
        EXPECT_EQ(board(name).sync().status, sim::SyncStatus::InSync) << name;
    }
    // At least two, one late message for each of the two boards.
    EXPECT_GE(chassis().journal().count("core.syncOld"), 2u);
}

TEST_F(ChassisFaultTest, DelayedMessageArrivingAfterTheLaterOnesIsNotApplied)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    // Two ticks of delay put the arrival at the end of the second tick below, behind that tick's
    // own refresh.
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Delay, 2});
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);  // record to 4; lpu1's copy is on its way for 2 ticks
    EXPECT_EQ(storedOut("lpu1"), 4u) << "the digest showed lpu1 behind: resynced";
    linkEverywhere(3, true);
    linkEverywhere(4, false);
    core().tick(sim::kMainBoard);  // record back to 3; then the late one arrives, too old
    EXPECT_EQ(storedOut(sim::kMainBoard), 3u);
    // The late message carries out interface 4. Applying it after the newer refresh would have
    // moved lpu1 from 3 back to 4.
    EXPECT_EQ(storedOut("lpu1"), 3u);
    EXPECT_EQ(chassis().journal().count("core.syncOld"), 1u);
    EXPECT_TRUE(chassis().busFaults().held().empty());
}

TEST_F(ChassisFaultTest, ReorderedMessageIsAGapAndTheResyncHealsIt)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    core().addObservePort(observeV4(8, "10.9.0.8"));
    // The refresh for port 7 is kept back until another message to lpu1 has gone ahead of it. That
    // message then arrives with a number too high, which counts as a gap.
    chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Reorder});
    linkEverywhere(3, false);
    core().tick(sim::kMainBoard);  // 21, 21, 4 for 7, then 21, 21, 4 for 8
    EXPECT_EQ(chassis().journal().count("core.syncHeld"), 1u);
    EXPECT_EQ(chassis().journal().count("core.syncGap"), 1u);
    EXPECT_EQ(storedOut("lpu1", 7), 4u);
    EXPECT_EQ(storedOut("lpu1", 8), 4u);
    EXPECT_EQ(board("lpu1").sync().status, sim::SyncStatus::InSync);
    core().removeObservePort(sim::key(0, 8));
}

TEST_F(ChassisFaultTest, HeadsDroppedWithAChangeComeWithTheResync)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    // The last value is the number of times the rule fires: both copies of the head to lpu1 are
    // lost.
    chassis().busFaults().add({ERSPAN_SYNC_ARP_HEAD, "lpu1", sim::SyncFaultKind::Drop, 1, 2});
    linkEverywhere(3, false);  // out info and MAC change: one head, twice, then never again
    core().tick(sim::kMainBoard);
    ASSERT_NE(board("smb1").observe().head(kOb), nullptr);
    // smb1 is the control: it received the heads directly, so lpu1 must end up with the same MAC.
    EXPECT_EQ(headMac("smb1"), kMacB);
    EXPECT_EQ(headMac("lpu1"), kMacB) << "the lost heads were a gap: the resync carried the head";
    // The next cycle sends no head: every board uses its record's MAC, B.
    core().tick(sim::kMainBoard);
    for (const char* name : {sim::kMainBoard, "smb1", "lpu1"}) {
        EXPECT_EQ(board(name).observe().head(kOb), nullptr) << name;
    }
}

TEST_F(ChassisFaultTest, MacThatMovesAndComesBackEndsRightOnEveryBoard)
{
    core().setDigestPeriod(0);
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    chassis().busFaults().add({ERSPAN_SYNC_ARP_HEAD, "lpu1", sim::SyncFaultKind::Drop, 1, 2});
    const sim::Mac moved = sim::mac("00:11:22:33:44:99");
    // The neighbour keeps its interface and port and changes only its MAC, on every board alike.
    for (sim::Board* b : chassis().boards()) {
        b->l3().arp(kVrf, 10, sim::ipv4("10.1.0.1"))->mac = moved;
    }
    core().tick(sim::kMainBoard);
    // The first tick uses up both drops. With digests off and nothing sent after the heads, lpu1
    // has no sign that it missed them.
    EXPECT_EQ(board("lpu1").observe().head(kOb), nullptr);
    // The stored record keeps the old MAC (a MAC alone is no change), so the
    // head goes out again on every tick.
    core().tick(sim::kMainBoard);
    ASSERT_NE(board("lpu1").observe().head(kOb), nullptr);
    EXPECT_EQ(headMac("lpu1"), moved);
    // Back to the stored MAC: no head is due, and a cycle without one restores the record's.
    for (sim::Board* b : chassis().boards()) {
        b->l3().arp(kVrf, 10, sim::ipv4("10.1.0.1"))->mac = kMacA;
    }
    core().tick(sim::kMainBoard);
    for (const char* name : {sim::kMainBoard, "smb1", "lpu1"}) {
        EXPECT_EQ(board(name).observe().head(kOb), nullptr) << name;
    }
}

// ---- line card restart ----

TEST_F(ChassisFaultTest, RestartedLineCardGetsTablesBindingAndPortsBack)
{
    // Digests are off so that the dropped refresh stays lost up to the restart. The assertion on 3
    // below proves lpu1 is stale, so a later 4 must come from the replay.
    core().setDigestPeriod(0);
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
    // The binding names the AIB the port had from the start; a restart must not lead to a new
    // pair.
    EXPECT_EQ(board("lpu1").aib().binding(kOb)->aib2Id, 2001u);
    const sim::ProgrammedPort* port = board("lpu1").observe().port(kOb);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->programmed);
    EXPECT_EQ(port->info.outIfIndex, 4u);
    // Programmed by the restart itself, without waiting for a sync message or a tick.
    EXPECT_EQ(port->origin, "restart");
    // The resync carries the heads the main board uses.
    EXPECT_EQ(headMac("lpu1"), kMacB);
    EXPECT_EQ(board("lpu1").sync().resyncs, 1u);

    core().tick("lpu1");  // its timer runs again
    // Exactly one timer run on lpu1: the earlier tick was given to the main board only, so this is
    // the one just made.
    EXPECT_EQ(chassis().journal().select({{"ERSPAN_ProcTimerMsg"}, "lpu1", {}, 0}).size(), 1u);
    EXPECT_EQ(storedOut("lpu1"), 4u);
}

TEST_F(ChassisFaultTest, RestartedSmbHoldsThePairAgainWithoutALeak)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    core().restart("smb1");
    // Both AIBs of the pair are held once more. The removal below then has to release everything,
    // so a hold taken twice or left from before the restart would show up there.
    EXPECT_EQ(board("smb1").aib().held().size(), 2u);
    EXPECT_TRUE(chassis().unreferencedAibs(board("smb1")).empty());
    core().removeObservePort(sim::key(0, kOb));
    EXPECT_TRUE(board("smb1").aib().held().empty());
    EXPECT_TRUE(board("smb1").aib().bindings().empty());
}

TEST_F(ChassisFaultTest, MainBoardDoesNotRestart)
{
    // A restart gets its tables replayed from the main board, so the main board itself has no
    // source to recover from. It is replaced through switchover() instead.
    EXPECT_THROW(core().restart(sim::kMainBoard), std::invalid_argument);
}

// ---- main-board switchover ----

TEST_F(ChassisFaultTest, SmbTakesOverWithItsRecordsAndAibs)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    // Promotes the SMB and takes the old main board out of the chassis, which leaves two of the
    // three boards.
    sim::Board& next = chassis().switchover();
    EXPECT_EQ(next.name(), "smb1");
    EXPECT_EQ(&chassis().mainBoard(), &next);
    EXPECT_EQ(next.answers().isMmb, 1u);
    EXPECT_EQ(next.answers().isSmbOrCmb, 0u);
    EXPECT_EQ(chassis().boards().size(), 2u);
    // The two AIBs it held as SMB now count as its own allocations, so it can free them when the
    // port goes. Nothing may remain in the held list, or they would be counted twice.
    EXPECT_EQ(next.aib().allocated().size(), 2u);
    EXPECT_TRUE(next.aib().held().empty());
    EXPECT_TRUE(chassis().aibLeaks().empty());

    // A new port gets AIBs of its own, never one the old main board had lent.
    core().addObservePort(observeV4(8, "10.9.0.8"));
    const auto res8 = next.db().aibRes().get(sim::key(0, 8));
    ASSERT_TRUE(res8.has_value());
    // 2001 is still in use by port 7. Handing it out again would make two ports share one AIB.
    EXPECT_NE(res8->aib2Id, 2001u);
    EXPECT_GT(res8->aib2Ver, 1u);
    EXPECT_EQ(programmedOut("lpu1", 8), 3u);

    // Ticks run on the new main board and reach the line card.
    linkEverywhere(3, false);
    // From here on ticks have to name smb1, as the former main board has left the chassis.
    core().tick("smb1");
    EXPECT_EQ(storedOut("lpu1"), 4u);
    EXPECT_EQ(storedOut("lpu1", 8), 4u);

    // Port 7 was configured under the old main board and port 8 under the new one. Removing both
    // must free the adopted AIBs as well as the new ones.
    core().removeObservePort(sim::key(0, kOb));
    core().removeObservePort(sim::key(0, 8));
    EXPECT_TRUE(next.aib().allocated().empty());
    EXPECT_TRUE(chassis().aibLeaks().empty());
    EXPECT_TRUE(board("lpu1").aib().bindings().empty());
    EXPECT_EQ(next.db().mirrorArps().size(), 0u);
}

TEST_F(ChassisFaultTest, NewMainBoardDropsTheBindingsItMadeAsSmb)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    sim::Board& next = chassis().switchover();
    // As SMB it had bound the port, and a main board does not; a binding carried over the role
    // change would have no owner to delete it.
    EXPECT_TRUE(next.aib().bindings().empty()) << "a main board binds nothing";
    core().removeObservePort(sim::key(0, kOb));
    EXPECT_TRUE(next.aib().allocated().empty());
    EXPECT_TRUE(board("lpu1").aib().bindings().empty());
}

TEST_F(ChassisFaultTest, NewMainBoardAdoptsEveryAibItsPairsNameAndNeverReusesOne)
{
    // Capacity 2: the main board allocates aib1, the SMB (strict form) does not hold it.
    for (sim::Board* b : chassis().boards()) {
        b->answers().capacityValue = 2;
    }
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    // Guards the premise: only one of the pair's two AIBs is held, so the other must be learnt
    // from the pair's record at the switchover.
    ASSERT_EQ(board("smb1").aib().held().size(), 1u);
    sim::Board& next = chassis().switchover();
    EXPECT_EQ(next.aib().allocated().size(), 2u) << "aib1 too, which it never held";
    core().addObservePort(observeV4(8, "10.9.0.8"));
    const auto res7 = next.db().aibRes().get(sim::key(0, kOb));
    const auto res8 = next.db().aibRes().get(sim::key(0, 8));
    ASSERT_TRUE(res7 && res8);
    // Both ids are compared. Had aib1 not been adopted, the new main board could have given port
    // 7's id to port 8.
    EXPECT_NE(res8->aib1Id, res7->aib1Id);
    EXPECT_NE(res8->aib2Id, res7->aib2Id);
    core().removeObservePort(sim::key(0, 8));
}

TEST_F(ChassisFaultTest, PairTheSmbMissedNeverReachesTheLineCards)
{
    chassis().busFaults().add({ERSPAN_SYNC_AIB_ADD, "smb1", sim::SyncFaultKind::Drop});
    core().setDigestPeriod(0);
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    // The rule names smb1 only, but lpu1 has no pair either: line cards get it only once the SMB
    // has taken it in.
    EXPECT_FALSE(board("lpu1").db().aibRes().contains(sim::key(0, kOb)));
    // The main board fails before anything shows the loss: the new main board
    // finds the configured port without a pair and allocates one.
    sim::Board& next = chassis().switchover();
    core().addObservePort(observeV4(8, "10.9.0.8"));
    // One row for port 7, allocated anew, and one for port 8.
    EXPECT_EQ(next.db().aibRes().rows().size(), 2u);
    for (const char* name : {"smb1", "lpu1"}) {
        EXPECT_EQ(board(name).db().aibRes().rows().size(), 2u) << name;
        EXPECT_EQ(board(name).sync().status, sim::SyncStatus::InSync) << name;
    }
    const auto res7 = next.db().aibRes().get(sim::key(0, kOb));
    const auto res8 = next.db().aibRes().get(sim::key(0, 8));
    ASSERT_TRUE(res7 && res8);
    EXPECT_NE(res7->aib2Id, res8->aib2Id);
    ASSERT_TRUE(board("lpu1").aib().binding(kOb).has_value());
    // The line card must be bound to the pair the new main board allocated, not to the one that
    // went down with the old board.
    EXPECT_EQ(board("lpu1").aib().binding(kOb)->aib2Id, res7->aib2Id);
    EXPECT_EQ(programmedOut("lpu1"), 3u);
    core().removeObservePort(sim::key(0, 8));
}

TEST_F(ChassisFaultTest, SwitchoverNeedsAStandby)
{
    // Starts over without the SMB of the fixture. A line card cannot take the main role, so the
    // switchover has to refuse.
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
void PrintTo(const OutageCase& row, std::ostream* os)
{
    *os << row.name;
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added. Its
// setup and its memory check therefore apply to every outage kind.
class ChassisOutageTest : public ChassisFaultTest,
                          public ::testing::WithParamInterface<OutageCase> {};

const std::vector<std::string> kAll{sim::kMainBoard, "smb1", "lpu1"};

TEST_P(ChassisOutageTest, OneTickOutageHealsAtTheNextTick)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    // Board, kind and length in ticks: only the main board is affected, and only during the next
    // round.
    chassis().addOutage({sim::kMainBoard, GetParam().kind, 1});
    core().tickTogether(kAll);
    // Makes sure the outage really hit some service call; otherwise the checks below would prove
    // nothing.
    EXPECT_GT(chassis().faults().injected(), 0u);
    EXPECT_EQ(chassis().outagesInProgress(), 0u);
    // No resolution counts as no route: the record is replaced and announced,
    // and every board takes its port down with it.
    for (const std::string& name : kAll) {
        // 0 and not 0xFFFFFFFF: the record is kept, only without an out interface, so the next
        // tick has something to resolve again.
        EXPECT_EQ(storedOut(name.c_str()), 0u) << name;
        EXPECT_EQ(programmedOut(name.c_str()), 0u) << name;
    }
    core().tickTogether(kAll);
    for (const std::string& name : kAll) {
        EXPECT_EQ(storedOut(name.c_str()), 3u) << name;
        EXPECT_EQ(programmedOut(name.c_str()), 3u) << name;
    }
}

TEST_P(ChassisOutageTest, LongerOutageHealsOnceItIsOver)
{
    core().addObservePort(observeV4(kOb, "10.9.0.9"));
    // Now the line card suffers while the main board works normally. Two rounds use up the outage,
    // and the third is the first without it.
    chassis().addOutage({"lpu1", GetParam().kind, 2});
    core().tickTogether(kAll);
    core().tickTogether(kAll);
    EXPECT_EQ(chassis().outagesInProgress(), 0u);
    core().tickTogether(kAll);
    for (const std::string& name : kAll) {
        EXPECT_EQ(storedOut(name.c_str()), 3u) << name;
        EXPECT_EQ(programmedOut(name.c_str()), 3u) << name;
        EXPECT_EQ(board(name.c_str()).sync().status, sim::SyncStatus::InSync) << name;
    }
}

// Runs both outage tests once per kind, four in all. The row name becomes part of the test name,
// so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ChassisOutageTest,
                         ::testing::Values(OutageCase{"memory", sim::OutageKind::Memory},
                                           OutageCase{"l3", sim::OutageKind::L3}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
