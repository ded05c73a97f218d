// SPDX-License-Identifier: Apache-2.0
// The refresh cycle end to end: the timer tick and its queue message, the
// walk over every stored record, what one refresh leaves behind, and the
// order in which a changed record is announced, re-programmed and stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "erspan_api.h"
#include "erspan_test.h"
#include "refresh_checks.h"
#include "sim/sim.h"

namespace {

using erspan_test::BytesOf;
using erspan_test::V4Config;
using refresh_test::ExpectErrorReport;
using refresh_test::ExpectNote;
using refresh_test::MacText;
using refresh_test::RecordOf;
using refresh_test::ReportsOf;
using refresh_test::ServiceNamesSince;
using refresh_test::SyncsSent;

// Runs the ERSPAN refresh on a simulated chassis with a main board and an SMB and checks what it
// leaves on both. A test adds observe ports, changes the path in the L3 service by link, route or
// ARP entry, and then either ticks the timer, which goes through the message queue and walks the
// stored records, or refreshes one record directly to see its return code. Results are read from
// stored records, table-sync messages, programmed ports, journal, reports and memory counts. Since
// several of these accumulate, starting marks are taken after the set-up and before the refresh.
constexpr sim::Vrf kVrf{0, 0};
constexpr uint32_t kOb = 7;
constexpr const char* kMacA = "00:11:22:33:44:55";
constexpr const char* kMacB = "00:66:77:88:99:aa";
constexpr const char* kMacC = "00:de:ad:be:ef:01";

constexpr const char* kQueueFailed =
    "[MIRR]Mirr mirror timer proc, add to que failed, ret=%u.(%s,%d)";
constexpr const char* kNullMsg = "[MIRR]Erspan Timer msg reaches null pointer!(%s,%d)";
constexpr const char* kSame = "[MIRR]Timer refresh mirr erspan, outinfo is same.(%s,%d)";
constexpr const char* kRefreshFailed = "[MIRR]Refresh mirr erspan arp failed, ret = %u.(%s,%d)";
constexpr const char* kChanged =
    "[MIRR]Timer refresh mirr erspan, out info changed, ob = %u, preout=%u,newout=%u.(%s,%d)";
constexpr const char* kTimerFailed = "[MIRR]Timer refresh mirr erspan failed, ret = %u!(%s,%d)";

// A main board and an SMB. 10.9.0.0/16 is reached over two next hops:
// 10.1.0.1 (L3 interface 10, VSI 500, port 3, MAC A) first, 10.2.0.1 (L3
// interface 11, VSI 501, port 4, MAC B) second. 10.8.0.0/16 goes over
// 10.3.0.1 (L3 interface 12, VSI 502, port 5) alone.
class RefreshCycle : public erspan_test::ErspanTest {
protected:
    void SetUp() override
    {
        ErspanTest::SetUp();
        chassis().addBoard("smb1", sim::Role::Smb);
        sim::L3Service& l3 = mainBoard().l3();
        l3.addInterface(10, 500);
        l3.addInterface(11, 501);
        l3.addInterface(12, 502);
        l3.addPort(3);
        l3.addPort(4);
        l3.addPort(5);
        AddMainRoute();
        l3.addRoute(kVrf, "10.8.0.0/16", {{sim::ipv4("10.3.0.1"), 12}});
        l3.setArp(kVrf, 10, sim::ipv4("10.1.0.1"), {sim::mac(kMacA), 0, 3, 0x21, 0x31});
        l3.setArp(kVrf, 11, sim::ipv4("10.2.0.1"), {sim::mac(kMacB), 0, 4, 0x22, 0x32});
        l3.setArp(kVrf, 12, sim::ipv4("10.3.0.1"), {sim::mac(kMacC), 0, 5, 0x23, 0x33});
    }

    static void AddMainRoute()
    {
        mainBoard().l3().addRoute(kVrf, "10.9.0.0/16",
                                  {{sim::ipv4("10.1.0.1"), 10}, {sim::ipv4("10.2.0.1"), 11}});
    }

    static PortObserveCfg Config(uint32_t obIndex = kOb, const char* dip = "10.9.0.9")
    {
        PortObserveCfg cfg = V4Config(obIndex, dip);
        cfg.sipV4 = sim::ipv4("192.0.2.1");
        return cfg;
    }

    static sim::MirrorCore& core() { return chassis().core(); }

    static MirrorArp Stored(const char* board, uint32_t obIndex = kOb)
    {
        const std::optional<MirrorArp> rec =
            chassis().board(board).db().mirrorArps().get(sim::key(0, obIndex));
        // A missing record is recorded as a failure and answered with a zeroed one, so the
        // caller's comparisons fail instead of reading an empty optional.
        EXPECT_TRUE(rec.has_value()) << board << " holds no record of " << obIndex;
        return rec.value_or(MirrorArp{});
    }

    // One refresh of the record as stored on the main board.
    static uint32_t RefreshStored()
    {
        // A local copy, so the write during the refresh cannot change the old record it compares
        // with. Going round the timer and queue exposes the exact return code, which a tick does
        // not give back.
        const MirrorArp old = Stored(sim::kMainBoard);
        return core().callAs(sim::kMainBoard, "ERSPAN_ArpRefresh",
                             [&] { return ERSPAN_ArpRefresh(&old); });
    }
};

TEST_F(RefreshCycle, TimerEventQueuesOneEightByteMessageAndCallsNothingElse)
{
    core().addObservePort(Config());
    const size_t mark = journal().mark();
    core().callAs(sim::kMainBoard, "ERSPAN_ProcTimerEvent", [] { ERSPAN_ProcTimerEvent(); });

    const std::vector<sim::Call> calls = refresh_test::ServiceCallsSince(mark);
    ASSERT_EQ(ServiceNamesSince(mark, true), (std::vector<std::string>{"MIRR_QueueMsgSend"}));
    EXPECT_EQ(calls[0].values, (std::vector<uint64_t>{8}));
    // Two little-endian 32-bit words, 12 and then 1.
    EXPECT_EQ(calls[0].in.at(0), (sim::Bytes{12, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(mainBoard().queue().size(), 1u);

    // A second mark separates sending from handling: the event itself reads no records, and the
    // walk starts only when the queue is drained.
    const size_t drained = journal().mark();
    EXPECT_EQ(core().drainQueue(sim::kMainBoard), 1u);
    const std::vector<sim::Call> handed = journal().calls("ERSPAN_ProcTimerMsg", drained);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].result, 0u);
    EXPECT_EQ(journal().count("MIRR_DB_MirrMirrorArpReadAll", drained), 1u);
}

TEST_F(RefreshCycle, FullQueueGivesOneErrorReportWithItsCodeAndNoRefresh)
{
    core().addObservePort(Config());
    mainBoard().queue().setCapacity(0);
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    EXPECT_EQ(core().tick(sim::kMainBoard), 0u);

    EXPECT_EQ(
        ServiceNamesSince(mark, true),
        (std::vector<std::string>{"MIRR_QueueMsgSend", "FWM_ORCH_MIRR_DiagLog", "MIRR_PrintDbg"}));
    ExpectErrorReport(reports().since(reportMark), kQueueFailed, {uint32_t{sim::code::kQueueFull}});
}

TEST_F(RefreshCycle, NullMessageAnswersOneWithOneErrorReportAndNoDatabaseCall)
{
    core().addObservePort(Config());
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    const uint32_t result = core().callAs(sim::kMainBoard, "ERSPAN_ProcTimerMsg",
                                          [] { return ERSPAN_ProcTimerMsg(nullptr); });

    EXPECT_EQ(result, 1u);
    EXPECT_EQ(ServiceNamesSince(mark, true),
              (std::vector<std::string>{"FWM_ORCH_MIRR_DiagLog", "MIRR_PrintDbg"}));
    ExpectErrorReport(reports().since(reportMark), kNullMsg, {});
}

// The next hop moves three times; after each tick the main board's port is
// programmed along the new path and every board holds the new record and head.
TEST_F(RefreshCycle, MovedNextHopIsReprogrammedAndReachesEveryBoard)
{
    core().addObservePort(Config());
    // The peer must already hold port 3, or finding 4 after the tick would not show that the
    // update reached it.
    ASSERT_EQ(Stored("smb1").outIfIndex, 3u);

    mainBoard().l3().setLink(3, false);  // the second next hop takes over
    core().tick(sim::kMainBoard);
    for (const char* board : {sim::kMainBoard, "smb1"}) {
        SCOPED_TRACE(board);
        const MirrorArp rec = Stored(board);
        EXPECT_EQ(rec.outIfIndex, 4u);
        EXPECT_EQ(rec.vsiIndex, 501u);
        EXPECT_EQ(rec.nhIfIndex, 11u);
        EXPECT_EQ(MacText(rec.nhMac), kMacB);
        const ArpHeadMsg* head = chassis().board(board).observe().head(kOb);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(MacText(head->nhMac), kMacB);
        EXPECT_EQ(head->vsiIndex, 501u);
    }
    const sim::ProgrammedPort* port = mainBoard().observe().port(kOb);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->programmed);
    // The origin tells a port added again by the refresh from one still in place since it was
    // first configured.
    EXPECT_EQ(port->origin, "non-dyn re-add");
    EXPECT_EQ(port->info.outIfIndex, 4u);
    EXPECT_EQ(port->info.vsiIndex, 501u);

    const size_t reportMark = reports().mark();
    // Counts sync messages of all tables, because SyncsSent takes its starting point as an index
    // into the unfiltered list.
    const size_t headsBefore = mainBoard().db().syncs().size();
    // Losing the path is itself a change, as the record still has out interface 4: the note reads
    // 7, 4, 0, and the record with zeroed path fields goes to both boards.
    ASSERT_TRUE(mainBoard().l3().removeRoute(kVrf, "10.9.0.0/16"));  // nothing resolves
    core().tick(sim::kMainBoard);
    const std::vector<sim::Report> changed = ReportsOf(reports().since(reportMark), kChanged);
    ASSERT_EQ(changed.size(), 1u);
    ExpectNote(changed[0], kChanged, {kOb, 4u, 0u});
    EXPECT_TRUE(SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_HEAD, headsBefore).empty())
        << "a failed resolution sends no head";
    for (const char* board : {sim::kMainBoard, "smb1"}) {
        SCOPED_TRACE(board);
        const MirrorArp rec = Stored(board);
        EXPECT_EQ(rec.outIfIndex, 0u);
        EXPECT_EQ(rec.vsiIndex, 0u);
        // Stays 1 although nothing resolves, since the flag is carried over from the old record
        // and says nothing about the current path.
        EXPECT_EQ(rec.isResolved, 1u);
        EXPECT_EQ(MacText(rec.nhMac), "00:00:00:00:00:00");
    }

    AddMainRoute();  // the route is back, and so is the first port
    mainBoard().l3().setLink(3, true);
    core().tick(sim::kMainBoard);
    for (const char* board : {sim::kMainBoard, "smb1"}) {
        SCOPED_TRACE(board);
        const MirrorArp rec = Stored(board);
        EXPECT_EQ(rec.outIfIndex, 3u);
        EXPECT_EQ(MacText(rec.nhMac), kMacA);
        const ArpHeadMsg* head = chassis().board(board).observe().head(kOb);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(MacText(head->nhMac), kMacA);
    }
    EXPECT_TRUE(mainBoard().observe().isProgrammed(kOb));
    EXPECT_EQ(mainBoard().observe().port(kOb)->info.outIfIndex, 3u);
}

// What one refresh of a record leaves behind, row by row.
struct OutcomeRow {
    const char* name;
    void (*arrange)();
    uint32_t result;
    size_t heads;        // table-sync 21 messages
    size_t announces;    // table-sync 4 messages
    size_t removals;     // observe ports removed
    size_t reAdds;       // observe ports added again (non-dynamic and dynamic call)
    bool keepsOld;       // the stored record is the one before the refresh
    uint32_t storedOut;  // otherwise: its out interface
};

void PrintTo(const OutcomeRow& row, std::ostream* os)
{
    *os << row.name;
}

void PortDown()
{
    sim::chassis().board(sim::kMainBoard).l3().setLink(3, false);
}
void RouteGone()
{
    sim::chassis().board(sim::kMainBoard).l3().removeRoute(kVrf, "10.9.0.0/16");
}
void StoredRecordAs(void (*change)(MirrorArp&))
{
    sim::MirrorDb& db = sim::chassis().board(sim::kMainBoard).db();
    MirrorArp rec = db.mirrorArps().get(sim::key(0, kOb)).value();
    change(rec);
    db.mirrorArps().put(sim::key(0, kOb), rec);
}

const OutcomeRow kOutcomes[] = {
    {"Unchanged", [] {}, 1, 0, 0, 0, 0, true, 0},
    {"OnlyMacChanged",
     [] {
         sim::chassis()
             .board(sim::kMainBoard)
             .l3()
             .setArp(kVrf, 10, sim::ipv4("10.1.0.1"), {sim::mac(kMacC), 0, 3, 0x21, 0x31});
     },
     1, 2, 0, 0, 0, true, 0},
    {"ConfigurationReadFailsInChangeDetection",
     [] {
         PortDown();
         sim::chassis().faults().add(
             {"MIRR_DB_ReadMirrPortObserveCfg", 0x77, sim::FaultMode::Once});
     },
     1, 0, 0, 0, 0, true, 0},
    {"RecordOfIpType3",
     [] {
         // ipType 3 is neither IPv4 (1) nor IPv6 (2), so the refresh ends with 1 and sends nothing
         // although port 3 is down.
         PortDown();
         StoredRecordAs([](MirrorArp& rec) { rec.ipType = 3; });
     },
     1, 0, 0, 0, 0, true, 0},
    {"ResolutionFailsOldHadNoOutInterface",
     [] {
         // Old and new out interface are both 0 here, so there is no change to announce. The next
         // row differs only in that the old record has out interface 3, which makes the loss a
         // change.
         RouteGone();
         StoredRecordAs([](MirrorArp& rec) { rec.outIfIndex = 0; });
     },
     1, 0, 0, 0, 0, true, 0},
    {"ResolutionFailsOldHadOutInterface", RouteGone, 0, 0, 1, 1, 2, false, 0},
    {"Changed", PortDown, 0, 2, 1, 1, 2, false, 4},
    {"ChangedButReprogrammingConfigurationReadFails",
     [] {
         PortDown();
         sim::chassis().faults().add(
             {"MIRR_DB_ReadMirrPortObserveCfg", 0x78, sim::FaultMode::Nth, 2});
     },
     1, 2, 1, 0, 0, true, 0},
    {"ChangedButWriteFails",
     [] {
         PortDown();
         sim::chassis().faults().add(
             sim::FaultRule{"MIRR_DB_WriteMirrMirrorArp", 0x99, sim::FaultMode::Once}.onBoard(
                 sim::kMainBoard));
     },
     0x99, 2, 1, 1, 0, true, 0},
};

class RefreshOutcome : public RefreshCycle, public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(RefreshOutcome, LeavesHeadsAnnouncementsPortsAndRecordAsItsRowSays)
{
    const OutcomeRow& row = GetParam();
    core().addObservePort(Config());
    row.arrange();
    const MirrorArp before = Stored(sim::kMainBoard);
    const size_t syncsBefore = mainBoard().db().syncs().size();
    const size_t removalsBefore = mainBoard().observe().removals().size();
    const size_t reAddsBefore = mainBoard().observe().reAdds().size();

    EXPECT_EQ(RefreshStored(), row.result);

    EXPECT_EQ(SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_HEAD, syncsBefore).size(), row.heads);
    EXPECT_EQ(SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_REFRESH, syncsBefore).size(), row.announces);
    EXPECT_EQ(mainBoard().observe().removals().size() - removalsBefore, row.removals);
    EXPECT_EQ(mainBoard().observe().reAdds().size() - reAddsBefore, row.reAdds);
    const MirrorArp after = Stored(sim::kMainBoard);
    if (row.keepsOld) {
        EXPECT_EQ(BytesOf(after), BytesOf(before)) << sim::describe(after);
    } else {
        EXPECT_EQ(after.outIfIndex, row.storedOut) << sim::describe(after);
        EXPECT_EQ(after.isResolved, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RefreshOutcome, ::testing::ValuesIn(kOutcomes),
                         erspan_test::RowName{});

TEST_F(RefreshCycle, UnchangedRecordGivesTheTwoNotesOnEveryCycle)
{
    core().addObservePort(Config());
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        const size_t reportMark = reports().mark();
        const size_t syncsBefore = mainBoard().db().syncs().size();
        core().tick(sim::kMainBoard);
        // Both formats are gathered in one pass to keep their relative order; ReportsOf filters by
        // a single format and would lose it.
        std::vector<sim::Report> notes;
        for (const sim::Report& report : reports().since(reportMark)) {
            if (report.format == kSame || report.format == kRefreshFailed) {
                notes.push_back(report);
            }
        }
        ASSERT_EQ(notes.size(), 2u);
        ExpectNote(notes[0], kSame, {});
        // Answer 1 means here that nothing had to be stored, yet it produces the same note as a
        // failed refresh.
        ExpectNote(notes[1], kRefreshFailed, {1u});
        EXPECT_TRUE(SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_HEAD, syncsBefore).empty());
    }
}

TEST_F(RefreshCycle, MacOnlyChangeSendsTheHeadInTwoPhasesOnEveryCycleAndKeepsTheRecord)
{
    core().addObservePort(Config());
    const MirrorArp before = Stored(sim::kMainBoard);
    mainBoard().l3().setArp(kVrf, 10, sim::ipv4("10.1.0.1"), {sim::mac(kMacC), 0, 3, 0x21, 0x31});
    const size_t syncsBefore = mainBoard().db().syncs().size();

    core().tick(sim::kMainBoard);
    core().tick(sim::kMainBoard);

    // A MAC change alone does not rewrite the record. The stored MAC therefore stays A, the next
    // cycle finds C different again and sends again: two cycles of two phases make four messages.
    const std::vector<sim::SyncMessage> heads =
        SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_HEAD, syncsBefore);
    ASSERT_EQ(heads.size(), 4u);
    const uint32_t phases[] = {1, 0, 1, 0};
    for (size_t i = 0; i < heads.size(); ++i) {
        const ArpHeadMsg head = RecordOf<ArpHeadMsg>(heads[i]);
        EXPECT_EQ(head.syncPhase, phases[i]) << "message " << i;
        EXPECT_EQ(MacText(head.nhMac), kMacC) << "message " << i;
    }
    EXPECT_TRUE(SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_REFRESH, syncsBefore).empty());
    EXPECT_EQ(BytesOf(Stored(sim::kMainBoard)), BytesOf(before));
    // On the peer, record and head now differ: the record keeps A, since nothing was announced,
    // while the head has the current C.
    EXPECT_EQ(MacText(Stored("smb1").nhMac), kMacA);
    ASSERT_NE(chassis().board("smb1").observe().head(kOb), nullptr);
    EXPECT_EQ(MacText(chassis().board("smb1").observe().head(kOb)->nhMac), kMacC);
}

// One label per step of a changed record's refresh, in the order made.
std::vector<std::string> ChangeSteps(size_t mark)
{
    std::vector<std::string> steps;
    for (const sim::Call& call : refresh_test::ServiceCallsSince(mark)) {
        if (call.board != sim::kMainBoard) {
            continue;  // the peers apply the announcement after the refresh
        }
        if (call.name == "MIRR_DBTblMsgSync") {
            steps.push_back("sync " + std::to_string(call.values.at(0)));
        } else if (call.name == "MIRR_PrintDbg" &&
                   call.args.find("out info changed") != std::string::npos) {
            steps.push_back("change note");
        } else if (call.name == "MIRR_INTF_DelObserPort") {
            steps.push_back("remove");
        } else if (call.name == "MIRR_DB_WriteMirrMirrorArp") {
            steps.push_back("write");
        } else if (call.name == "MIRR_AddNonDynObservPort") {
            steps.push_back("add non-dyn");
        } else if (call.name == "MIRR_AddDynObservPort") {
            steps.push_back("add dyn");
        }
    }
    return steps;
}

TEST_F(RefreshCycle, ChangedRecordGoesHeadNoteAnnounceRemoveWriteReadd)
{
    core().addObservePort(Config());
    mainBoard().l3().setLink(3, false);
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    EXPECT_EQ(RefreshStored(), 0u);

    EXPECT_THAT(ChangeSteps(mark),
                ::testing::ElementsAre("sync 21", "sync 21", "change note", "sync 4", "remove",
                                       "write", "add non-dyn", "add dyn"));
    const std::vector<sim::Report> changed = ReportsOf(reports().since(reportMark), kChanged);
    ASSERT_EQ(changed.size(), 1u);
    ExpectNote(changed[0], kChanged, {kOb, 3u, 4u});
    const std::vector<sim::SyncMessage> announced = SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_REFRESH);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].data, BytesOf(Stored(sim::kMainBoard))) << "announced as stored";
}

TEST_F(RefreshCycle, FailedWriteLeavesPortsRemovedUntilTheNextTickStoresTheRecord)
{
    core().setReconcilePorts(false);  // the library's own cycle, without the mirror core's repair
    core().addObservePort(Config());
    mainBoard().l3().setLink(3, false);
    chassis().faults().add(
        sim::FaultRule{"MIRR_DB_WriteMirrMirrorArp", 0x99, sim::FaultMode::Once}.onBoard(
            sim::kMainBoard));
    const size_t reportMark = reports().mark();

    core().tick(sim::kMainBoard);
    ExpectErrorReport(ReportsOf(reports().since(reportMark), kTimerFailed), kTimerFailed, {0x99u});
    EXPECT_FALSE(mainBoard().observe().isProgrammed(kOb));
    EXPECT_EQ(Stored(sim::kMainBoard).outIfIndex, 3u) << "old record kept";

    core().tick(sim::kMainBoard);
    EXPECT_EQ(Stored(sim::kMainBoard).outIfIndex, 4u);
    EXPECT_TRUE(mainBoard().observe().isProgrammed(kOb));
    EXPECT_EQ(mainBoard().observe().port(kOb)->info.outIfIndex, 4u);
}

TEST_F(RefreshCycle, SecondOfThreeRecordsFailingStopsNeitherOfTheOthers)
{
    for (uint32_t ob : {7u, 8u, 9u}) {
        core().addObservePort(Config(ob, "10.9.0.9"));
    }
    mainBoard().l3().setLink(3, false);
    chassis().faults().add(
        sim::FaultRule{"MIRR_DB_WriteMirrMirrorArp", 0x99, sim::FaultMode::Nth, 2}.onBoard(
            sim::kMainBoard));
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    core().tick(sim::kMainBoard);

    std::vector<uint32_t> written;
    for (const sim::Call& call : journal().calls("MIRR_DB_WriteMirrMirrorArp", mark)) {
        if (call.board == sim::kMainBoard) {
            written.push_back(call.inAs<MirrorArp>().obIndex);
        }
    }
    EXPECT_EQ(written, (std::vector<uint32_t>{7, 8, 9}));
    std::vector<uint32_t> announced;
    for (const sim::SyncMessage& message : SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_REFRESH)) {
        announced.push_back(RecordOf<MirrorArp>(message).obIndex);
    }
    EXPECT_EQ(announced, (std::vector<uint32_t>{7, 8, 9}));

    const std::vector<sim::Report> since = reports().since(reportMark);
    ExpectErrorReport(ReportsOf(since, kTimerFailed), kTimerFailed, {0x99u});
    const std::vector<sim::Report> failedNotes = ReportsOf(since, kRefreshFailed);
    ASSERT_EQ(failedNotes.size(), 1u) << "the others answered 0";
    ExpectNote(failedNotes[0], kRefreshFailed, {0x99u});

    EXPECT_EQ(Stored(sim::kMainBoard, 7).outIfIndex, 4u);
    EXPECT_EQ(Stored(sim::kMainBoard, 8).outIfIndex, 3u);
    EXPECT_EQ(Stored(sim::kMainBoard, 9).outIfIndex, 4u);
}

// Memory of one cycle over three records of which two change: the record
// list, one next-hop buffer per resolution, one DynResource list per changed
// record; every block released before the cycle returns.
TEST_F(RefreshCycle, CycleOverThreeRecordsAllocatesListBuffersAndDynListsAndFreesAll)
{
    core().addObservePort(Config(7, "10.9.0.7"));
    core().addObservePort(Config(8, "10.9.0.8"));
    core().addObservePort(Config(9, "10.8.0.9"));  // its path does not move
    DynResource res{};
    res.resType = 1;
    mainBoard().db().dynResources().push_back(res);
    mainBoard().l3().setLink(3, false);
    const size_t allocsBefore = chassis().memory().allocations().size();
    const size_t freesBefore = chassis().memory().frees().size();

    const TimerMsg msg{ERSPAN_TIMER_MSG_TYPE, ERSPAN_TIMER_MSG_VALUE};
    EXPECT_EQ(ERSPAN_ProcTimerMsg(&msg), 0u);

    std::vector<std::string> sites;
    const std::vector<sim::Allocation>& allocs = chassis().memory().allocations();
    for (size_t i = allocsBefore; i < allocs.size(); ++i) {
        sites.push_back(allocs[i].file);
    }
    const std::string buffer = "orch/src/erspan_cc/src/erspan";
    EXPECT_THAT(sites, ::testing::UnorderedElementsAre("MIRR_DB_MirrMirrorArpReadAll", buffer,
                                                       buffer, buffer, "MIRR_DB_ReadDynResourceAll",
                                                       "MIRR_DB_ReadDynResourceAll"));
    EXPECT_EQ(chassis().memory().frees().size() - freesBefore, sites.size());
    EXPECT_TRUE(chassis().memory().outstanding().empty());
    chassis().pump();
}

// Answers of the record-list read under which nothing is refreshed or
// reported; whatever list the read left is freed.
struct ListRow {
    const char* name;
    void (*arrange)();
    size_t listsFreed;
};

void PrintTo(const ListRow& row, std::ostream* os)
{
    *os << row.name;
}

const ListRow kListRows[] = {
    {"ReadFailsWithoutList",
     [] {
         sim::chassis().faults().add({"MIRR_DB_MirrMirrorArpReadAll", 0x55, sim::FaultMode::Once});
     },
     0},
    {"ReadFailsLeavingList",
     [] {
         sim::chassis().faults().add(
             sim::FaultRule{"MIRR_DB_MirrMirrorArpReadAll", 0x55, sim::FaultMode::Once}
                 .leavingList());
     },
     1},
    {"NoRecordsInAnAllocatedList",
     [] {
         sim::MirrorDb& db = sim::chassis().board(sim::kMainBoard).db();
         db.mirrorArps().clear();
         // A count of 0 with an allocated block: the free has to depend on the pointer, not on the
         // count.
         db.setEmptyListAllocated(true);
     },
     1},
    {"SuccessWithCountButNoList",
     [] {
         sim::chassis().faults().add(
             sim::FaultRule{"MIRR_DB_MirrMirrorArpReadAll", 0, sim::FaultMode::Once}
                 .withholdingList());
     },
     0},
};

class RecordListAnswer : public RefreshCycle, public ::testing::WithParamInterface<ListRow> {};

TEST_P(RecordListAnswer, RefreshesAndReportsNothingAndFreesWhatWasLeft)
{
    // The library's own cycle: the rows empty the main board's table behind
    // the mirror core's back, which would repair the port and resync the peer.
    core().setReconcilePorts(false);
    core().setDigestPeriod(0);
    core().addObservePort(Config());
    mainBoard().l3().setLink(3, false);  // a refresh would show
    GetParam().arrange();
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();
    const size_t freesBefore = chassis().memory().frees().size();

    EXPECT_EQ(core().tick(sim::kMainBoard), 1u);

    EXPECT_EQ(journal().count("MIRR_DB_ReadMirrPortObserveCfg", mark), 0u);
    EXPECT_TRUE(reports().since(reportMark).empty());
    EXPECT_EQ(chassis().memory().frees().size() - freesBefore, GetParam().listsFreed);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordListAnswer, ::testing::ValuesIn(kListRows),
                         erspan_test::RowName{});

// The new record of a refresh starts from these fields of the old one and no
// others; the destination follows the old record's ipType.
struct NewFromOldRow {
    const char* name;
    uint32_t ipType;
    bool carriesV4;
    bool carriesV6;
};

void PrintTo(const NewFromOldRow& row, std::ostream* os)
{
    *os << row.name;
}

class NewRecordFromOld : public erspan_test::ErspanTest,
                         public ::testing::WithParamInterface<NewFromOldRow> {};

TEST_P(NewRecordFromOld, WritesTheIdentityFieldsAndOnlyTheDestinationOfItsIpType)
{
    MirrorArp old;
    // Two fill patterns make stray writes visible: a byte that turns 0x5A in the new record was
    // copied without need, and one that turns 0 was cleared. The named fields get values of their
    // own on top.
    std::memset(&old, 0x5A, sizeof old);
    old.vrId = 3;
    old.obIndex = 7;
    old.reserved1 = 0xC0FFEE;
    old.dipV4 = 0x0A090009;
    old.isResolved = 1;
    old.cfgOutIfIndex = 12;
    old.ipType = GetParam().ipType;
    old.cfgTag = 0x44;
    old.isEcmp = 1;
    MirrorArp fresh;
    std::memset(&fresh, 0xEE, sizeof fresh);

    // Fields outside the copied set keep what the target held before, so a caller that wants them
    // empty has to clear the record first.
    ERSPAN_SetNewArpByOldArp(&old, &fresh);

    MirrorArp want;
    std::memset(&want, 0xEE, sizeof want);
    want.vrId = 3;
    want.obIndex = 7;
    want.reserved1 = 0xC0FFEE;
    want.isResolved = 1;
    want.cfgOutIfIndex = 12;
    want.ipType = GetParam().ipType;
    want.cfgTag = 0x44;
    if (GetParam().carriesV4) {
        want.dipV4 = 0x0A090009;
    }
    if (GetParam().carriesV6) {
        std::memset(want.dipV6, 0x5A, sizeof want.dipV6);
    }
    EXPECT_EQ(BytesOf(fresh), BytesOf(want)) << "isEcmp and the resolution fields are not carried";
}

// ipType 1 carries the IPv4 destination and 2 the IPv6 one; 3 and 0 carry neither but still get
// the other identity fields.
INSTANTIATE_TEST_SUITE_P(Rows, NewRecordFromOld,
                         ::testing::Values(NewFromOldRow{"IPv4", 1, true, false},
                                           NewFromOldRow{"IPv6", 2, false, true},
                                           NewFromOldRow{"IpType3", 3, false, false},
                                           NewFromOldRow{"IpType0", 0, false, false}),
                         erspan_test::RowName{});

}  // namespace
