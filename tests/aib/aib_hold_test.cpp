// SPDX-License-Identifier: Apache-2.0
// The announced AIB pair on the boards other than the main board: stored by
// every board, held by SMB and CMB boards, bound by those and by LPU boards,
// and withdrawn again in the same order.
#include <string>
#include <vector>

#include "aib_support.h"
#include "erspan_test.h"
#include "report_lines.h"

namespace {

using aib_test::Slots;
using erspan_test::CheckFailureLines;
using erspan_test::ReportLines;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drives the AIB entry points ERSPAN_AddAibRes, ERSPAN_DelAibRes and ERSPAN_HoldAibRes on
// simulated boards and checks both the order of the service calls they make and the state they
// leave. A test takes a journal mark, calls an entry point as a given board, then compares the
// calls journaled since the mark with a list built from the names below. Stored records, held AIBs
// and bindings are read back from the board itself, so a call that was made without effect shows
// up too. Injected faults cut the sequence at a chosen call. The last test reaches the same entry
// points through the main board's table-sync.
const std::string kWrite = "MIRR_DB_WriteMirrAibRes";
const std::string kDelete = "MIRR_DB_DelMirrAibRes";
const std::string kSmbOrCmb = "MIRR_IsSmbOrCmb";
const std::string kLpu = "MIRR_GetLpuCapability";
const std::string kHold = "MIRR_L3_HoldAib";
const std::string kFree = "MIRR_L3_FreeAib";
const std::string kCapacity = "MIRR_INTF_GetCapacity";
const std::string kBind = "MIRR_INTF_SetMirrAib";

// Both versions need more than 32 bits, so a version cut to one word would show: 4294967297 would
// become 1 and 8589934594 would become 2. The low words differ as well, so swapped versions stay
// visible.
constexpr uint64_t kAib2Ver = (uint64_t{1} << 32) + 1;
constexpr uint64_t kAib1Ver = (uint64_t{1} << 33) + 2;

// A pair as the main board announces it, under a non-zero vrId so that the
// delete's key shows which word it comes from.
AibRes Announced()
{
    // The arguments run vrId, obIndex, then aib2 before aib1 for both ids and versions. The
    // numbers 9, 7, 2001 and 1001 come back in the expectations below, so a change here has to be
    // carried through them.
    return aib_test::Res(9, 7, 2001, 1001, kAib2Ver, kAib1Ver);
}

// Reduces the record to the part a binding carries, dropping vrId and obIndex, and returns it as
// raw bytes for whole-value comparison with what a board has bound or was passed.
std::vector<uint8_t> PairBytesOf(const AibRes& res)
{
    // The initialiser is positional, so it relies on AibPair listing both ids before both
    // versions, aib2 first each time.
    const AibPair pair{res.aib2Id, res.aib1Id, res.aib2Ver, res.aib1Ver};
    return erspan_test::BytesOf(pair);
}

// Sets up one board of each role next to the main board and gives the tests static helpers that
// act on a board by name. The main board is not added here; the tests reach it under the name
// "main".
class AibHoldTest : public erspan_test::ErspanTest {
protected:
    void SetUp() override
    {
        ErspanTest::SetUp();
        chassis().addBoard("smb1", sim::Role::Smb);
        chassis().addBoard("cmb1", sim::Role::Cmb);
        chassis().addBoard("lpu1", sim::Role::Lpu);
        chassis().addBoard("other1", sim::Role::Other);
    }

    // Runs the entry point in the context of the named board and hands back its return code, which
    // the tests compare with 0 or with the code of an injected fault.
    static uint32_t AddAibRes(const std::string& board, const AibRes& res)
    {
        return chassis().core().callAs(board, "ERSPAN_AddAibRes",
                                       [&] { return ERSPAN_AddAibRes(&res); });
    }
    static uint32_t DelAibRes(const std::string& board, const AibRes& res)
    {
        return chassis().core().callAs(board, "ERSPAN_DelAibRes",
                                       [&] { return ERSPAN_DelAibRes(&res); });
    }
    // Report calls are filtered out, so a failing sequence can be compared step by step while the
    // report itself is checked separately.
    static std::vector<std::string> ServiceCalls(const std::string& board, size_t mark)
    {
        return erspan_test::WithoutReports(erspan_test::JournaledServices(mark, board));
    }
    // Takes no board name, so calls made by any board since the mark appear in the list. A step
    // that wrongly asked another board would make the comparison fail.
    static std::vector<std::string> AllServiceCalls(size_t mark)
    {
        return erspan_test::WithoutReports(erspan_test::JournaledServices(mark));
    }
    // Looks the record up by its own key and then compares all its bytes. A missing record gives
    // false, and so does one stored under the right key with a wrong id or version.
    static bool Stored(sim::Board& board, const AibRes& res)
    {
        const std::optional<AibRes> got = board.db().aibRes().get(sim::keyOf(res));
        return got && erspan_test::BytesOf(*got) == erspan_test::BytesOf(res);
    }
    // An unbound observe index gives an empty vector, so one equality check can cover both the
    // boards that bind and those that do not.
    static std::vector<uint8_t> BoundPair(sim::Board& board, uint32_t obIndex)
    {
        const std::optional<AibPair> pair = board.aib().binding(obIndex);
        return pair ? erspan_test::BytesOf(*pair) : std::vector<uint8_t>{};
    }
};

// ---- Which steps run on which board ----

struct RoleCase {
    const char* name;
    const char* board;
    // The exact call order, repeats included: two holds in a row of calls are aib2 first and aib1
    // second.
    std::vector<std::string> addCalls;
    // Text as Slots builds it, for example "aib1:1001 aib2:2001"; an empty string means that
    // nothing is held.
    const char* heldAfterAdd;
    // Decides whether the test looks for a bind call at all, because reading the first bind call
    // of a board that made none would throw.
    bool binds;
    std::vector<std::string> delCalls;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of a dump of the struct.
void PrintTo(const RoleCase& row, std::ostream* os)
{
    *os << row.name;
}

// AibHoldTest is already a complete fixture, so the parameter is mixed in through
// WithParamInterface rather than by deriving from TestWithParam, which would bring in a second
// test base.
class AibBoardRoleTest : public AibHoldTest, public ::testing::WithParamInterface<RoleCase> {};

// Runs an add and then a delete of the same record on the row's board. The second half depends on
// the state left by the first, which is why both return codes are checked with ASSERT.
TEST_P(AibBoardRoleTest, AddStoresHoldsAndBindsByRoleAndDeleteUndoesItInTheSameOrder)
{
    const RoleCase& row = GetParam();
    sim::Board& board = chassis().board(row.board);
    const AibRes res = Announced();
    size_t mark = journal().mark();

    ASSERT_EQ(AddAibRes(row.board, res), 0u);

    EXPECT_EQ(AllServiceCalls(mark), row.addCalls) << "no other board is asked anything";
    EXPECT_TRUE(Stored(board, res));
    EXPECT_EQ(Slots(board.aib().held()), row.heldAfterAdd);
    EXPECT_EQ(BoundPair(board, 7), row.binds ? PairBytesOf(res) : std::vector<uint8_t>{});
    if (row.binds) {
        // The values are the observe index and a flag that is 1 for binding; the delete below
        // makes the same call with 0.
        EXPECT_EQ(journal().calls(kBind, mark).at(0).values, (std::vector<uint64_t>{7, 1}));
    }

    // A fresh mark keeps the add's calls out of the delete's list. Without it the first bind call
    // found below would be the binding, not the unbinding.
    mark = journal().mark();
    ASSERT_EQ(DelAibRes(row.board, res), 0u);

    EXPECT_EQ(AllServiceCalls(mark), row.delCalls);
    // The delete passes vrId 9 before observe index 7; with equal numbers, a swap of the two would
    // go unnoticed.
    EXPECT_EQ(journal().calls(kDelete, mark).at(0).values, (std::vector<uint64_t>{9, 7}));
    EXPECT_EQ(board.db().aibRes().size(), 0u);
    EXPECT_THAT(board.aib().held(), IsEmpty());
    EXPECT_FALSE(board.aib().binding(7).has_value());
    if (row.binds) {
        const sim::Call unbind = journal().calls(kBind, mark).at(0);
        EXPECT_EQ(unbind.values, (std::vector<uint64_t>{7, 0}));
        // The unbind call still names the pair that was bound, rather than passing an empty one.
        EXPECT_EQ(unbind.in.at(0), PairBytesOf(res));
    }
    EXPECT_THAT(chassis().bus().posted(), IsEmpty()) << "neither direction sends a table-sync";
    EXPECT_THAT(reports().all(), IsEmpty());
}

// The rows show where the role questions cut the sequence short. SMB and CMB boards hold aib2, ask
// for the capacity and then hold aib1. For the binding, the LPU capability is asked first: on the
// LPU board a yes settles it, so the second SMB-or-CMB question is missing there, while the other
// boards go on to ask it. Where both answers are no, as on "other1" and "main", the list ends
// without a bind call. The delete asks the same questions and frees in place of holding.
INSTANTIATE_TEST_SUITE_P(
    Roles, AibBoardRoleTest,
    ::testing::Values(
        RoleCase{"Smb",
                 "smb1",
                 {kWrite, kSmbOrCmb, kHold, kCapacity, kHold, kLpu, kSmbOrCmb, kBind},
                 "aib1:1001 aib2:2001",
                 true,
                 {kDelete, kSmbOrCmb, kFree, kCapacity, kFree, kLpu, kSmbOrCmb, kBind}},
        RoleCase{"Cmb",
                 "cmb1",
                 {kWrite, kSmbOrCmb, kHold, kCapacity, kHold, kLpu, kSmbOrCmb, kBind},
                 "aib1:1001 aib2:2001",
                 true,
                 {kDelete, kSmbOrCmb, kFree, kCapacity, kFree, kLpu, kSmbOrCmb, kBind}},
        RoleCase{"LpuOnly",
                 "lpu1",
                 {kWrite, kSmbOrCmb, kLpu, kBind},
                 "",
                 true,
                 {kDelete, kSmbOrCmb, kLpu, kBind}},
        RoleCase{"Other",
                 "other1",
                 {kWrite, kSmbOrCmb, kLpu, kSmbOrCmb},
                 "",
                 false,
                 {kDelete, kSmbOrCmb, kLpu, kSmbOrCmb}},
        // No main-board test here: the main board is a board like any other.
        RoleCase{"Main",
                 "main",
                 {kWrite, kSmbOrCmb, kLpu, kSmbOrCmb},
                 "",
                 false,
                 {kDelete, kSmbOrCmb, kLpu, kSmbOrCmb}}),
    erspan_test::RowName{});

// A record without an aib1 still leads to two holds: the second passes id 0 and version 0 as they
// stand instead of being skipped.
TEST_F(AibHoldTest, SmbHoldsAib1WithWhatTheRecordCarriesEvenNothing)
{
    AibRes res = Announced();
    res.aib1Id = 0;
    res.aib1Ver = 0;
    const size_t mark = journal().mark();

    ASSERT_EQ(AddAibRes("smb1", res), 0u);

    const std::vector<sim::Call> holds = journal().calls(kHold, mark);
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_EQ(holds[1].inAs<AibRequest>(0).aibKind, ERSPAN_AIB_KIND_AIB1);
    EXPECT_EQ(holds[1].in.at(1), erspan_test::BytesOf(AibHandle{0, 0, {}}));
    // aib1 comes first in the text although it was held second, because the list is ordered by
    // kind and not by time.
    EXPECT_EQ(Slots(chassis().board("smb1").aib().held()), "aib1:0 aib2:2001");
}

// ---- ERSPAN_HoldAibRes ----

static_assert(sizeof(AibKey) == (sizeof(void*) == 4 ? 8u : 16u));

TEST_F(AibHoldTest, HoldPassesTheKeyFirstWithTheWholeObserveIndexAsOwner)
{
    chassis().select("smb1");
    const size_t mark = journal().mark();

    // Owner 300 does not fit in eight bits; an owner cut to one byte would arrive as 44.
    ASSERT_EQ(ERSPAN_HoldAibRes(300, ERSPAN_AIB_KIND_AIB2, 2001, kAib2Ver), 0u);

    const std::vector<sim::Call> holds = journal().calls(kHold, mark);
    ASSERT_EQ(holds.size(), 1u);
    const sim::Call& hold = holds[0];
    EXPECT_EQ(hold.values.at(0), ERSPAN_AIB_APP_ID);
    EXPECT_THAT(hold.args, HasSubstr("owner=300 keyLen=4 id=2001 ver=4294967297"));
    EXPECT_EQ(hold.in.at(0), erspan_test::BytesOf(AibRequest{ERSPAN_AIB_KIND_AIB2, 1, 0, 0, 2}));
    // The handle starts with the version, followed by the id, which is the reverse of the argument
    // order of ERSPAN_HoldAibRes.
    EXPECT_EQ(hold.in.at(1), erspan_test::BytesOf(AibHandle{kAib2Ver, 2001, {}}));
    ASSERT_EQ(hold.in.at(2).size(), sizeof(AibKey));
    // Only the presence of the key pointer can be checked, since its address has no fixed value;
    // the length is compared exactly.
    EXPECT_NE(hold.inAs<AibKey>(2).keyData, nullptr);
    EXPECT_EQ(hold.inAs<AibKey>(2).keyLen, 4u);
    const std::vector<sim::AibRecord> held = chassis().board("smb1").aib().held();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].owner, 300u);
    EXPECT_EQ(held[0].version, kAib2Ver);
    EXPECT_EQ(held[0].appId, ERSPAN_AIB_APP_ID);
    EXPECT_THAT(reports().all(), IsEmpty());
}

TEST_F(AibHoldTest, HoldFailureIsReportedOnceWithItsCode)
{
    chassis().select("smb1");
    chassis().faults().add({kHold, 5});

    // The service's own code comes back unchanged, and the report must carry the same 5.
    EXPECT_EQ(ERSPAN_HoldAibRes(7, ERSPAN_AIB_KIND_AIB1, 1001, kAib1Ver), 5u);

    EXPECT_EQ(ReportLines(reports().all()), CheckFailureLines(5, "Hold L3 aib"));
    EXPECT_THAT(chassis().board("smb1").aib().held(), IsEmpty());
}

// ---- Failures of the add and the delete ----

struct StepFailureCase {
    const char* name;
    std::string service;
    // Which call of the service fails, counting from 1. For a hold or a free, 1 hits aib2 and 2
    // hits aib1.
    uint32_t nth;
    // Serves three times: as the code injected, as the result expected from the entry point and as
    // the code in the report.
    uint32_t code;
    // Ends with the failing call itself, so any step made after the failure breaks the comparison.
    std::vector<std::string> calls;
    std::string label;
    bool storedAfter;
    const char* heldAfter;
    bool boundAfter;
};

void PrintTo(const StepFailureCase& row, std::ostream* os)
{
    *os << row.name;
}

class AibAddResFailureTest : public AibHoldTest,
                             public ::testing::WithParamInterface<StepFailureCase> {};

// Shows that a failed add stops where it is and undoes nothing: the stored record and a hold
// already made remain for a later delete or repeat to deal with.
TEST_P(AibAddResFailureTest, EndsTheAddAndKeepsTheStepsAlreadyDone)
{
    const StepFailureCase& row = GetParam();
    chassis().faults().add({row.service, row.code, sim::FaultMode::Nth, row.nth});
    sim::Board& smb = chassis().board("smb1");
    const AibRes res = Announced();
    const size_t mark = journal().mark();

    EXPECT_EQ(AddAibRes("smb1", res), row.code);

    EXPECT_EQ(ServiceCalls("smb1", mark), row.calls);
    EXPECT_EQ(ReportLines(reports().all()), CheckFailureLines(row.code, row.label))
        << "one report, no more";
    EXPECT_EQ(Stored(smb, res), row.storedAfter);
    EXPECT_EQ(Slots(smb.aib().held()), row.heldAfter);
    EXPECT_EQ(smb.aib().binding(7).has_value(), row.boundAfter);
    EXPECT_THAT(chassis().bus().posted(), IsEmpty());
}

// Each later row leaves more behind. When the second hold fails, the record is stored and
// "aib2:2001" stays held; when the binding fails, both AIBs are held but index 7 is unbound. Hold
// failures carry the label of the hold step itself, and the add puts no second report on top.
INSTANTIATE_TEST_SUITE_P(Failures, AibAddResFailureTest,
                         ::testing::Values(StepFailureCase{"WriteFails",
                                                           kWrite,
                                                           1,
                                                           0x31,
                                                           {kWrite},
                                                           "MIRR add portObserve aib, write aib",
                                                           false,
                                                           "",
                                                           false},
                                           StepFailureCase{"Aib2HoldFails",
                                                           kHold,
                                                           1,
                                                           5,
                                                           {kWrite, kSmbOrCmb, kHold},
                                                           "Hold L3 aib",
                                                           true,
                                                           "",
                                                           false},
                                           StepFailureCase{
                                               "Aib1HoldFails",
                                               kHold,
                                               2,
                                               6,
                                               {kWrite, kSmbOrCmb, kHold, kCapacity, kHold},
                                               "Hold L3 aib",
                                               true,
                                               "aib2:2001",
                                               false},
                                           StepFailureCase{"BindingFails",
                                                           kBind,
                                                           1,
                                                           0x33,
                                                           {kWrite, kSmbOrCmb, kHold, kCapacity,
                                                            kHold, kLpu, kSmbOrCmb, kBind},
                                                           "MIRR add portObserve aib, add aib",
                                                           true,
                                                           "aib1:1001 aib2:2001",
                                                           false}),
                         erspan_test::RowName{});

class AibDelResFailureTest : public AibHoldTest,
                             public ::testing::WithParamInterface<StepFailureCase> {};

TEST_P(AibDelResFailureTest, EndsTheDeleteAndKeepsTheStepsAlreadyDone)
{
    const StepFailureCase& row = GetParam();
    sim::Board& smb = chassis().board("smb1");
    const AibRes res = Announced();
    ASSERT_EQ(AddAibRes("smb1", res), 0u);
    // The fault is added after the setup's add, so it cannot hit that add, and nth counts the
    // calls of the delete alone. The unbinding is thus call 1, although the add has already called
    // the same service.
    chassis().faults().add({row.service, row.code, sim::FaultMode::Nth, row.nth});
    const size_t mark = journal().mark();

    EXPECT_EQ(DelAibRes("smb1", res), row.code);

    EXPECT_EQ(ServiceCalls("smb1", mark), row.calls);
    EXPECT_EQ(ReportLines(reports().all()), CheckFailureLines(row.code, row.label));
    EXPECT_EQ(Stored(smb, res), row.storedAfter);
    EXPECT_EQ(Slots(smb.aib().held()), row.heldAfter);
    EXPECT_EQ(smb.aib().binding(7).has_value(), row.boundAfter);
    EXPECT_THAT(chassis().bus().posted(), IsEmpty());
}

// State disappears in the order of the steps. A failed database delete leaves everything, a failed
// first free leaves both AIBs held and bound without a record, a failed second free leaves only
// aib1 held, and a failed unbinding leaves just the binding.
INSTANTIATE_TEST_SUITE_P(
    Failures, AibDelResFailureTest,
    ::testing::Values(StepFailureCase{"DeleteFails",
                                      kDelete,
                                      1,
                                      0x41,
                                      {kDelete},
                                      "MIRR del portObserve aib, delete from db",
                                      true,
                                      "aib1:1001 aib2:2001",
                                      true},
                      StepFailureCase{"Aib2FreeFails",
                                      kFree,
                                      1,
                                      0x42,
                                      {kDelete, kSmbOrCmb, kFree},
                                      "MIRR del portObserve aib, free aib res",
                                      false,
                                      "aib1:1001 aib2:2001",
                                      true},
                      StepFailureCase{"Aib1FreeFails",
                                      kFree,
                                      2,
                                      0x43,
                                      {kDelete, kSmbOrCmb, kFree, kCapacity, kFree},
                                      "MIRR del portObserve aib, free aib res",
                                      false,
                                      "aib1:1001",
                                      true},
                      StepFailureCase{
                          "UnbindingFails",
                          kBind,
                          1,
                          0x44,
                          {kDelete, kSmbOrCmb, kFree, kCapacity, kFree, kLpu, kSmbOrCmb, kBind},
                          "MIRR del portObserve aib, unbind aib",
                          false,
                          "",
                          true}),
    erspan_test::RowName{});

// ---- The whole road, through the mirror core ----

TEST_F(AibHoldTest, ObservePortAddedAndRemovedLeavesNoAibAllocatedHeldOrBoundAnywhere)
{
    chassis().board("cmb1").setRole(
        sim::Role::Other);  // the four roles once: main, SMB, LPU, other
    sim::L3Service& l3 = mainBoard().l3();
    l3.addInterface(10, /*vsi=*/500);
    l3.addPort(3);
    l3.addRoute({0, 0}, "10.9.0.0/16", {{sim::ipv4("10.1.0.1"), /*ifIndex=*/10}});
    l3.setArp({0, 0}, 10, sim::ipv4("10.1.0.1"), {sim::mac("00:11:22:33:44:55"), 0, /*out=*/3});
    const PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9");
    const std::vector<std::string> peers{"smb1", "cmb1", "lpu1", "other1"};

    const sim::PortResult added = chassis().core().addObservePort(cfg);

    ASSERT_EQ(added.addAib, 0u);
    EXPECT_EQ(Slots(mainBoard().aib().allocated()), "aib1:1001 aib2:2001");
    // The peers are compared with the pair the main board stored, not with a hand-built one,
    // because the versions are given out during the add. The key uses vrId 0 here, unlike the 9 of
    // the direct calls.
    const AibRes pair = *mainBoard().db().aibRes().get(sim::key(0, 7));
    for (const std::string& name : peers) {
        SCOPED_TRACE(name);
        // Selects the entry-point calls on this peer from the start of the journal; exactly one
        // proves that the message arrived and was not delivered twice.
        sim::JournalQuery entries{{"ERSPAN_AddAibRes"}, name, sim::CallKind::Entry, 0};
        ASSERT_EQ(journal().select(entries).size(), 1u) << "table-sync 5 delivered";
        EXPECT_EQ(journal().select(entries)[0].result, 0u);
        EXPECT_TRUE(Stored(chassis().board(name), pair));
    }
    EXPECT_EQ(Slots(chassis().board("smb1").aib().held()), "aib1:1001 aib2:2001");
    EXPECT_THAT(chassis().board("lpu1").aib().held(), IsEmpty());
    EXPECT_THAT(chassis().board("other1").aib().held(), IsEmpty());
    EXPECT_EQ(BoundPair(chassis().board("smb1"), 7), PairBytesOf(pair));
    // The LPU board binds the pair although it holds nothing, whereas the main board allocates the
    // AIBs and binds nothing.
    EXPECT_EQ(BoundPair(chassis().board("lpu1"), 7), PairBytesOf(pair));
    EXPECT_FALSE(chassis().board("other1").aib().binding(7).has_value());
    EXPECT_FALSE(mainBoard().aib().binding(7).has_value());

    const sim::RemoveResult removed = chassis().core().removeObservePort(sim::key(0, 7));

    EXPECT_EQ(removed.delAib, 0u);
    for (const std::string& name : peers) {
        SCOPED_TRACE(name);
        sim::JournalQuery entries{{"ERSPAN_DelAibRes"}, name, sim::CallKind::Entry, 0};
        ASSERT_EQ(journal().select(entries).size(), 1u) << "table-sync 6 delivered";
        EXPECT_EQ(journal().select(entries)[0].result, 0u);
    }
    // Goes over the main board too, so the allocation has to be gone along with the peers' holds,
    // bindings and records.
    for (sim::Board* board : chassis().boards()) {
        SCOPED_TRACE(board->name());
        EXPECT_THAT(board->aib().allocated(), IsEmpty());
        EXPECT_THAT(board->aib().held(), IsEmpty());
        EXPECT_THAT(board->aib().bindings(), IsEmpty());
        EXPECT_EQ(board->db().aibRes().size(), 0u);
        EXPECT_THAT(chassis().unreferencedAibs(*board), IsEmpty());
    }
    EXPECT_THAT(chassis().aibLeaks(), IsEmpty());
}

}  // namespace
