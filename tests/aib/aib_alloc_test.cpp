// SPDX-License-Identifier: Apache-2.0
// AIB pair of an observe index on the main board: allocation, announcement,
// storage and release, and the capacity rule that decides aib1's part in each.
#include <string>
#include <vector>

#include "aib_support.h"
#include "erspan_test.h"
#include "report_lines.h"
#include "mirr_l3.h"

namespace {

using aib_test::Slots;
using erspan_test::ReportLines;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drives the library's add, delete and allocation step on a simulated chassis and compares what
// they leave behind: journaled service calls in order, reports, posted sync messages, AIBs still
// allocated and database records. A test first sets roles, answers, pools or faults, then usually
// takes a journal or report mark, then calls the library, so that setup calls stay out of the
// comparison. Expected ids rest on a fresh board handing out aib2 from 2001 and aib1 from 1001,
// with versions starting at 1 unless setVersionBase moves them.
constexpr uint64_t kHighVersion = (uint64_t{1} << 32) + 5;

const std::string kIsMmb = "MIRR_IsMmb";
const std::string kAlloc = "MIRR_L3_AllocAib";
const std::string kFree = "MIRR_L3_FreeAib";
const std::string kCapacity = "MIRR_INTF_GetCapacity";
const std::string kFlag = "MIRR_GetAllocAib1ResFlag";
const std::string kSync = "MIRR_DBTblMsgSync";
const std::string kWrite = "MIRR_DB_WriteMirrAibRes";
const std::string kRead = "MIRR_DB_ReadMirrAibRes";
const std::string kDelete = "MIRR_DB_DelMirrAibRes";

class AibAllocTest : public erspan_test::ErspanTest {
protected:
    static sim::AibService& mainAib() { return mainBoard().aib(); }

    // Runs the library call under the main board's name. The default addFlag of 1 is the value
    // that lets an add through; the gate rows with 0 and 2 are stopped.
    static uint32_t AddAib(const PortObserveCfg& cfg, uint32_t addFlag = 1)
    {
        return chassis().core().callAs(sim::kMainBoard, "ERSPAN_AddAib",
                                       [&] { return ERSPAN_AddAib(&cfg, addFlag); });
    }
    // The delete takes no flag, so a gate on addFlag cannot stop it.
    static uint32_t DelAib(const PortObserveCfg& cfg)
    {
        return chassis().core().callAs(sim::kMainBoard, "ERSPAN_DelAib",
                                       [&] { return ERSPAN_DelAib(&cfg); });
    }
    // The services the library called on the board since the mark, in order.
    static std::vector<std::string> ServiceCalls(size_t mark, const char* board = sim::kMainBoard)
    {
        // The two report calls are journaled like services, so they are filtered out here and
        // compared through ReportLines instead.
        return erspan_test::WithoutReports(erspan_test::JournaledServices(mark, board));
    }
    // With the default mark of 0 the whole journal is searched, including calls made during setup.
    static std::vector<sim::Call> CallsOf(const std::string& name, size_t mark = 0)
    {
        return journal().calls(name, mark);
    }
    // Table ids of the posted messages in posting order. There is no mark, so an add made earlier
    // in the same test is part of the list.
    static std::vector<uint32_t> SyncIds()
    {
        std::vector<uint32_t> ids;
        for (const sim::SyncMessage& message : chassis().bus().posted()) {
            ids.push_back(message.tableId);
        }
        return ids;
    }
};

// ---- The two gates ----

struct GateCase {
    const char* name;
    sim::Role role;
    // Compared with 1 rather than tested for non-zero, which is why there is a row with 2 beside
    // the one with 0.
    uint32_t addFlag;
    uint32_t ipType;
    bool deleteIsGated;  // the same gate also stops the delete
};

// GoogleTest finds this overload by argument lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const GateCase& row, std::ostream* os)
{
    *os << row.name;
}

class AibAllocGateTest : public AibAllocTest, public ::testing::WithParamInterface<GateCase> {};

// A gated call returns 0 just as a successful one does, so the gate shows in what is absent: no
// service after MIRR_IsMmb, no report, no AIB, no message and no change to the stored record.
TEST_P(AibAllocGateTest, StopsAddAndDeleteSilentlyAfterTheRoleQuestion)
{
    const GateCase& row = GetParam();
    mainBoard().setRole(row.role);
    // Arguments are vrId, obIndex, aib2 id, aib1 id, aib2 version and aib1 version. The record is
    // stored beforehand so that a delete slipping past its gate would have something to remove.
    const AibRes stored = aib_test::Res(0, 7, 2001, 1001, 1, 1);
    mainBoard().db().aibRes().put(sim::key(0, 7), stored);
    PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9");
    cfg.ipType = row.ipType;
    const size_t mark = journal().mark();

    EXPECT_EQ(AddAib(cfg, row.addFlag), 0u);
    std::vector<std::string> expected{kIsMmb};
    // The addFlag rows skip the delete: it would run on the main board with a valid IP type and
    // remove the record that the last check expects. Where it does run, the role is asked a second
    // time.
    if (row.deleteIsGated) {
        EXPECT_EQ(DelAib(cfg), 0u);
        expected.push_back(kIsMmb);
    }

    EXPECT_EQ(ServiceCalls(mark), expected);
    EXPECT_THAT(ReportLines(reports().all()), IsEmpty());
    EXPECT_THAT(mainAib().allocated(), IsEmpty());
    EXPECT_THAT(chassis().bus().posted(), IsEmpty());
    ASSERT_TRUE(mainBoard().db().aibRes().get(sim::key(0, 7)).has_value());
    EXPECT_EQ(erspan_test::BytesOf(*mainBoard().db().aibRes().get(sim::key(0, 7))),
              erspan_test::BytesOf(stored));
}

INSTANTIATE_TEST_SUITE_P(
    Gates, AibAllocGateTest,
    ::testing::Values(GateCase{"OtherBoard", sim::Role::Other, 1, ERSPAN_IP_TYPE_V4, true},
                      GateCase{"SmbBoard", sim::Role::Smb, 1, ERSPAN_IP_TYPE_V4, true},
                      GateCase{"LpuBoard", sim::Role::Lpu, 1, ERSPAN_IP_TYPE_V4, true},
                      GateCase{"AddFlagZero", sim::Role::Main, 0, ERSPAN_IP_TYPE_V4, false},
                      GateCase{"AddFlagTwo", sim::Role::Main, 2, ERSPAN_IP_TYPE_V4, false},
                      GateCase{"IpTypeNone", sim::Role::Main, 1, ERSPAN_IP_TYPE_NONE, true}),
    erspan_test::RowName{});

// ---- The capacity rule: allocation form on add, strict form on delete and hold ----

struct CapacityCase {
    const char* name;
    // Result of the capacity query. When it is non-zero the value is disregarded: 0x77 with value
    // 1 ends like value 0, with the flag deciding.
    uint32_t capacityCode;
    uint32_t capacityValue;
    // Answer of MIRR_GetAllocAib1ResFlag; 2 grants aib1, while the rows with 0 and 1 do not.
    uint32_t aib1Flag;
    // The add needs the flag when the capacity query fails or answers 0. A non-zero capacity
    // settles the matter without it.
    bool addAsksFlag;
    const char* allocatedByAdd;   // on the main board
    const char* heldBySmb;        // by ERSPAN_AddAibRes on the SMB board
    const char* leftAfterDelete;  // on the main board, no record refers to them
};

void PrintTo(const CapacityCase& row, std::ostream* os)
{
    *os << row.name;
}

class AibCapacityRuleTest : public AibAllocTest,
                            public ::testing::WithParamInterface<CapacityCase> {};

// Add takes aib1 for a non-zero capacity, delete and hold for exactly 1, and in other cases both
// fall back to a flag of 2. With capacity 3 and flag 0, add allocates 1001, smb1 holds 2001 alone,
// and the delete frees 2001 and leaves 1001.
TEST_P(AibCapacityRuleTest, DecidesAib1OnAddDeleteAndHold)
{
    const CapacityCase& row = GetParam();
    chassis().addBoard("smb1", sim::Role::Smb);
    // Both boards get the same answers because smb1 applies the rule itself when it holds the
    // pair.
    for (sim::Board* board : chassis().boards()) {
        board->answers().capacityCode = row.capacityCode;
        board->answers().capacityValue = row.capacityValue;
        board->answers().aib1Flag = row.aib1Flag;
    }
    const PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9");
    const size_t mark = journal().mark();

    ASSERT_EQ(AddAib(cfg), 0u);
    EXPECT_EQ(Slots(mainAib().allocated()), row.allocatedByAdd);
    // Limited to the main board, since smb1 may ask for the flag in the same journal while it
    // holds the pair.
    sim::JournalQuery flagOnMain{{kFlag}, sim::kMainBoard, sim::CallKind::Service, mark};
    EXPECT_EQ(journal().select(flagOnMain).size(), row.addAsksFlag ? 1u : 0u);
    // The stored record follows from what the add allocated. For "aib2:2001" it is Res(0, 7, 2001,
    // 0, 1, 0): a pair without aib1 is stored with a zero id and version.
    const bool aib1 = std::string(row.allocatedByAdd).find("aib1") != std::string::npos;
    const AibRes expected = aib_test::Res(0, 7, 2001, aib1 ? 1001 : 0, 1, aib1 ? 1 : 0);
    ASSERT_TRUE(mainBoard().db().aibRes().get(sim::key(0, 7)).has_value());
    EXPECT_EQ(erspan_test::BytesOf(*mainBoard().db().aibRes().get(sim::key(0, 7))),
              erspan_test::BytesOf(expected));
    EXPECT_THAT(reports().texts().back(),
                HasSubstr(aib1 ? "-aib1:1001-aib1ver:1." : "-aib1:0-aib1ver:0."));

    sim::Board& smb = chassis().board("smb1");
    // Held AIBs can be checked right after the add, as the announcement has reached smb1 by the
    // time AddAib returns.
    EXPECT_EQ(Slots(smb.aib().held()), row.heldBySmb);
    ASSERT_TRUE(smb.aib().binding(7).has_value()) << "the pair is bound whatever was held";
    EXPECT_EQ(smb.aib().binding(7)->aib1Id, expected.aib1Id);
    EXPECT_EQ(smb.aib().binding(7)->aib1Ver, expected.aib1Ver);

    ASSERT_EQ(DelAib(cfg), 0u);
    EXPECT_EQ(Slots(mainAib().allocated()), row.leftAfterDelete);
    // After the delete no record refers to the remaining AIBs, so the leak list equals the
    // allocated list.
    EXPECT_EQ(Slots(chassis().aibLeaks()), row.leftAfterDelete);
    // smb1 ends with nothing held and no binding even in the row where aib1 stays allocated on the
    // main board.
    EXPECT_THAT(smb.aib().held(), IsEmpty());
    EXPECT_FALSE(smb.aib().binding(7).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Rule, AibCapacityRuleTest,
    ::testing::Values(
        CapacityCase{"ValueOne", 0, 1, 0, false, "aib1:1001 aib2:2001", "aib1:1001 aib2:2001", ""},
        // Any non-zero value allocates aib1, only 1 frees or holds it: aib1 outlives the record.
        CapacityCase{"ValueThreeFlagNotTwo", 0, 3, 0, false, "aib1:1001 aib2:2001", "aib2:2001",
                     "aib1:1001"},
        CapacityCase{"ValueThreeFlagTwo", 0, 3, 2, false, "aib1:1001 aib2:2001",
                     "aib1:1001 aib2:2001", ""},
        CapacityCase{"ValueZeroFlagNotTwo", 0, 0, 1, true, "aib2:2001", "aib2:2001", ""},
        CapacityCase{"ValueZeroFlagTwo", 0, 0, 2, true, "aib1:1001 aib2:2001",
                     "aib1:1001 aib2:2001", ""},
        CapacityCase{"CapacityFailsFlagTwo", 0x77, 1, 2, true, "aib1:1001 aib2:2001",
                     "aib1:1001 aib2:2001", ""},
        CapacityCase{"CapacityFailsFlagNotTwo", 0x77, 1, 0, true, "aib2:2001", "aib2:2001", ""}),
    erspan_test::RowName{});

// ---- ERSPAN_AllocAibRes on its own ----

AibRes Prefilled()
{
    AibRes res;
    // Fills padding as well, so whole records can be compared byte by byte. A field the library
    // leaves alone reads 0xEEEEEEEE, or sixteen E digits for a version.
    std::memset(&res, 0xEE, sizeof res);
    return res;
}

// The role check belongs to ERSPAN_AddAib. Called directly, the step allocates on a board with
// role Other, and it neither reports, announces nor stores.
TEST_F(AibAllocTest, AllocationStepAllocatesWithoutRoleQuestionAndLeavesVrIdAlone)
{
    mainBoard().setRole(sim::Role::Other);
    AibRes res = Prefilled();
    const size_t mark = journal().mark();

    ASSERT_EQ(ERSPAN_AllocAibRes(7, &res), 0u);

    EXPECT_EQ(ServiceCalls(mark), (std::vector<std::string>{kAlloc, kCapacity, kAlloc}));
    // The step does not set vrId, so a caller that stores the record has to provide it.
    EXPECT_EQ(res.vrId, 0xEEEEEEEEu);
    EXPECT_EQ(res.obIndex, 7u);
    EXPECT_EQ(res.aib2Id, 2001u);
    EXPECT_EQ(res.aib2Ver, 1u);
    EXPECT_EQ(res.aib1Id, 1001u);
    EXPECT_EQ(res.aib1Ver, 1u);
    EXPECT_EQ(Slots(mainAib().allocated()), "aib1:1001 aib2:2001");
    EXPECT_THAT(reports().all(), IsEmpty());
    EXPECT_THAT(chassis().bus().posted(), IsEmpty());
    EXPECT_EQ(mainBoard().db().aibRes().size(), 0u);
    EXPECT_THAT(CallsOf(kAlloc).at(0).args, HasSubstr("owner=7 keyLen=4"));
}

// Success does not mean that all AIB fields were written. With capacity 0 and no flag of 2 the
// aib1 fields keep their old bytes, so a caller must clear them before the call if it wants zeros.
TEST_F(AibAllocTest, AllocationStepWithoutAib1KeepsTheCallersAib1Fields)
{
    mainBoard().answers().capacityValue = 0;
    AibRes res = Prefilled();

    ASSERT_EQ(ERSPAN_AllocAibRes(7, &res), 0u);

    EXPECT_EQ(res.aib2Id, 2001u);
    EXPECT_EQ(res.aib1Id, 0xEEEEEEEEu);
    EXPECT_EQ(res.aib1Ver, 0xEEEEEEEEEEEEEEEEull);
    EXPECT_EQ(Slots(mainAib().allocated()), "aib2:2001");
}

TEST_F(AibAllocTest, AllocationStepLeavesTheRecordUntouchedWhenAib2Fails)
{
    chassis().faults().add({kAlloc, 0x77});
    AibRes res = Prefilled();
    const size_t mark = journal().mark();

    EXPECT_EQ(ERSPAN_AllocAibRes(7, &res), 0x77u);

    // A failed aib2 allocation ends the step before the capacity query, so there is nothing to
    // give back.
    EXPECT_EQ(ServiceCalls(mark), std::vector<std::string>{kAlloc});
    EXPECT_EQ(erspan_test::BytesOf(res), erspan_test::BytesOf(Prefilled()));
    EXPECT_THAT(mainAib().allocated(), IsEmpty());
}

TEST_F(AibAllocTest, AllocationStepGivesAib2BackAsAllocatedWhenAib1FailsIgnoringTheFreesAnswer)
{
    mainAib().setVersionBase(kHighVersion);
    // Within one step the second MIRR_L3_AllocAib is the one for aib1, so aib2 succeeds and has to
    // be undone.
    chassis().faults().add({kAlloc, 7, sim::FaultMode::Nth, 2});
    chassis().faults().add({kFree, 0x66});  // what the free answers changes nothing
    AibRes res = Prefilled();
    const size_t mark = journal().mark();

    EXPECT_EQ(ERSPAN_AllocAibRes(7, &res), 7u);

    EXPECT_EQ(ServiceCalls(mark), (std::vector<std::string>{kAlloc, kCapacity, kAlloc, kFree}));
    const sim::Call aib2 = CallsOf(kAlloc, mark).at(0);
    const sim::Call freed = CallsOf(kFree, mark).at(0);
    // Record 0 of an allocation or free is the request and record 1 the handle. The free must
    // repeat both as the aib2 allocation had them, including a version above 32 bits.
    EXPECT_EQ(freed.in.at(0), aib2.in.at(0)) << "the aib2 request";
    EXPECT_EQ(freed.in.at(1), aib2.out.at(0)) << "the handle as the aib2 allocation filled it";
    EXPECT_EQ(freed.values.at(0), ERSPAN_AIB_APP_ID);
    EXPECT_THAT(reports().all(), IsEmpty());
    // On failure the record still names aib2 2001 although the step has issued its free, so the id
    // must not be used when the result is non-zero. The faulted free returns before it reaches the
    // pool, which is why the test compares records and not the pool.
    EXPECT_EQ(res.obIndex, 7u);
    EXPECT_EQ(res.aib2Id, 2001u);
    EXPECT_EQ(res.aib2Ver, kHighVersion);
    EXPECT_EQ(res.aib1Id, 0xEEEEEEEEu);
    EXPECT_EQ(res.aib1Ver, 0xEEEEEEEEEEEEEEEEull);
}

// ---- ERSPAN_AddAib ----

TEST_F(AibAllocTest, AddAllocatesThePairAnnouncesItAndThenStoresIt)
{
    const PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9");
    const size_t mark = journal().mark();

    ASSERT_EQ(AddAib(cfg), 0u);

    // The order is part of the contract: aib2 comes before the capacity query and aib1, and the
    // announcement goes out before the database write.
    EXPECT_EQ(ServiceCalls(mark),
              (std::vector<std::string>{kIsMmb, kAlloc, kCapacity, kAlloc, kSync, kWrite}));
    const AibRes expected = aib_test::Res(0, 7, 2001, 1001, 1, 1);
    const sim::Call sync = CallsOf(kSync, mark).at(0);
    EXPECT_EQ(sync.values, (std::vector<uint64_t>{ERSPAN_SYNC_AIB_ADD, 32}));
    EXPECT_EQ(sync.in.at(0), erspan_test::BytesOf(expected));
    EXPECT_EQ(CallsOf(kWrite, mark).at(0).in.at(0), erspan_test::BytesOf(expected));
    EXPECT_EQ(SyncIds(), std::vector<uint32_t>{ERSPAN_SYNC_AIB_ADD});
    // A leak is an allocated AIB that no record refers to; here the stored record covers both.
    EXPECT_THAT(chassis().aibLeaks(), IsEmpty());
}

TEST_F(AibAllocTest, AddSuccessNotePassesVersionsAs64BitValues)
{
    // 4294967301 needs more than 32 bits; cut to 32 it would read 5, so a narrowed argument cannot
    // pass unnoticed.
    mainAib().setVersionBase(kHighVersion);
    // One aib2 taken beforehand, so that the pair's two versions differ.
    const uint32_t otherOwner = 99;
    const AibKey otherKey{&otherOwner, 4};
    const AibRequest aib2Request{ERSPAN_AIB_KIND_AIB2, 1, 0, 0, 2};
    AibHandle taken{};
    // Takes 2001 with the base version. The add below then gets aib2 2002 with base + 1, while
    // aib1 still starts at 1001 with the base, as ids and versions count separately for the two
    // kinds.
    ASSERT_EQ(MIRR_L3_AllocAib(ERSPAN_AIB_APP_ID, &aib2Request, &otherKey, &taken), 0u);
    const size_t mark = reports().mark();

    ASSERT_EQ(AddAib(erspan_test::V4Config(7, "10.9.0.9")), 0u);

    const std::vector<sim::Report> sent = reports().since(mark);
    ASSERT_EQ(sent.size(), 1u) << "a note alone, no diagnostic log";
    const sim::Report& note = sent[0];
    EXPECT_EQ(note.kind, sim::ReportKind::PrintDbg);
    EXPECT_EQ(note.codeOrLevel, 4u);
    EXPECT_EQ(
        note.format,
        "[MIRR]Add aib success, obIndex:%u-aib2:%u-aib2Ver:%llu-aib1:%u-aib1ver:%llu.(%s,%d)");
    ASSERT_EQ(note.args.size(), 7u);
    EXPECT_EQ(note.args[0], sim::ReportArg(uint32_t{7}));
    EXPECT_EQ(note.args[1], sim::ReportArg(uint32_t{2002}));
    // ReportArg is a variant, so this comparison checks the type passed as well as the number.
    EXPECT_EQ(note.args[2], sim::ReportArg(uint64_t{kHighVersion + 1}));
    EXPECT_EQ(note.args[3], sim::ReportArg(uint32_t{1001}));
    EXPECT_EQ(note.args[4], sim::ReportArg(uint64_t{kHighVersion}));
    EXPECT_EQ(note.args[5], sim::ReportArg(std::string("ERSPAN")));
    ASSERT_TRUE(std::holds_alternative<int32_t>(note.args[6]));
    // The last argument is the library's source line, which moves with edits. It is checked for
    // being positive, and ReportLines shows it as #.
    EXPECT_GT(std::get<int32_t>(note.args[6]), 0);
    EXPECT_THAT(ReportLines(sent),
                ElementsAre("PrintDbg 4 [MIRR]Add aib success, obIndex:7-aib2:2002-"
                            "aib2Ver:4294967302-aib1:1001-aib1ver:4294967301.(ERSPAN,#)"));
}

struct AddFailureCase {
    const char* name;
    // A pool of 0 makes that allocation answer 2, which the library reports as a lack of AIBs; 64
    // is ample for the one AIB needed.
    uint32_t aib2Pool;
    uint32_t aib1Pool;
    // Counts MIRR_L3_AllocAib calls: 1 hits aib2, 2 hits aib1.
    uint32_t allocFaultNth;  // 0: no fault
    uint32_t allocFaultCode;
    uint32_t result;
    std::vector<std::string> calls;
    std::string message;  // of the error report
};

void PrintTo(const AddFailureCase& row, std::ostream* os)
{
    *os << row.name;
}

class AibAddFailureTest : public AibAllocTest,
                          public ::testing::WithParamInterface<AddFailureCase> {};

// The failing code is returned unchanged. Code 2 gives the "aib is lack" text without a code,
// while 0x77 and 7 give "alloc aib fail" with ret:119 and ret:7.
TEST_P(AibAddFailureTest, ReportsAndLeavesNothingAllocatedAnnouncedOrStored)
{
    const AddFailureCase& row = GetParam();
    mainAib().setPoolSize(sim::kAib2, row.aib2Pool);
    mainAib().setPoolSize(sim::kAib1, row.aib1Pool);
    if (row.allocFaultNth != 0) {
        chassis().faults().add(
            {kAlloc, row.allocFaultCode, sim::FaultMode::Nth, row.allocFaultNth});
    }
    const size_t mark = journal().mark();

    EXPECT_EQ(AddAib(erspan_test::V4Config(300, "10.9.0.9")), row.result);

    EXPECT_EQ(ServiceCalls(mark), row.calls);
    // One failure sends the same text twice, as a diagnostic log and as a debug print.
    EXPECT_THAT(ReportLines(reports().all()),
                ElementsAre("DiagLog 1 " + row.message, "PrintDbg 2 " + row.message));
    // For the two aib1 rows this shows that the free in the call list really returned aib2 to the
    // pool.
    EXPECT_THAT(mainAib().allocated(), IsEmpty());
    EXPECT_THAT(chassis().bus().posted(), IsEmpty());
    EXPECT_EQ(mainBoard().db().aibRes().size(), 0u);
}

// Observe index 300: the allocation gets its low 8 bits, the reports the whole index.
INSTANTIATE_TEST_SUITE_P(
    Failures, AibAddFailureTest,
    ::testing::Values(
        AddFailureCase{"Aib2Short",
                       0,
                       64,
                       0,
                       0,
                       2,
                       {kIsMmb, kAlloc},
                       "[MIRR]Add portObserve aib, aib is lack, obIndex:300!(ERSPAN,#)"},
        AddFailureCase{"Aib2Fails",
                       64,
                       64,
                       1,
                       0x77,
                       0x77,
                       {kIsMmb, kAlloc},
                       "[MIRR]Add portObserve aib, alloc aib fail, ret:119-obIndex:300!(ERSPAN,#)"},
        AddFailureCase{"Aib1Short",
                       64,
                       0,
                       0,
                       0,
                       2,
                       {kIsMmb, kAlloc, kCapacity, kAlloc, kFree},
                       "[MIRR]Add portObserve aib, aib is lack, obIndex:300!(ERSPAN,#)"},
        AddFailureCase{"Aib1Fails",
                       64,
                       64,
                       2,
                       7,
                       7,
                       {kIsMmb, kAlloc, kCapacity, kAlloc, kFree},
                       "[MIRR]Add portObserve aib, alloc aib fail, ret:7-obIndex:300!(ERSPAN,#)"}),
    erspan_test::RowName{});

// The announcement precedes the write, so a failed write cannot take it back: the message is out,
// both AIBs stay allocated and no record refers to them. The write's code 0x99 is returned and
// appears as 153 in the diagnostic log.
TEST_F(AibAllocTest, AddWhoseWriteFailsHasAnnouncedAndKeepsTheAibsWithoutSuccessNote)
{
    chassis().faults().add({kWrite, 0x99});

    EXPECT_EQ(AddAib(erspan_test::V4Config(7, "10.9.0.9")), 0x99u);

    EXPECT_EQ(SyncIds(), std::vector<uint32_t>{ERSPAN_SYNC_AIB_ADD});
    EXPECT_EQ(Slots(mainAib().allocated()), "aib1:1001 aib2:2001");
    EXPECT_EQ(Slots(chassis().aibLeaks()), "aib1:1001 aib2:2001");
    EXPECT_EQ(mainBoard().db().aibRes().size(), 0u);
    EXPECT_THAT(
        ReportLines(reports().all()),
        ElementsAre("DiagLog 153 MIRR add portObserve aib, alloc aib, expRet=0,Line=#!(ERSPAN)",
                    "PrintDbg 4 MIRR add portObserve aib, alloc aib, expRet=0,Line=#!(ERSPAN)"));
}

// An add does not look for an existing record. The second one allocates 2002 and 1002 and
// overwrites the record under (0, 7), after which 2001 and 1001 are allocated without a record.
TEST_F(AibAllocTest, AddAgainAllocatesAFurtherPairAndKeepsTheEarlierOne)
{
    const PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9");
    ASSERT_EQ(AddAib(cfg), 0u);
    ASSERT_EQ(AddAib(cfg), 0u);

    EXPECT_EQ(SyncIds(), (std::vector<uint32_t>{ERSPAN_SYNC_AIB_ADD, ERSPAN_SYNC_AIB_ADD}));
    EXPECT_EQ(mainBoard().db().aibRes().get(sim::key(0, 7))->aib2Id, 2002u);
    EXPECT_EQ(Slots(chassis().aibLeaks()), "aib1:1001 aib2:2001");
}

// 300 is 256 + 44, so owner, record key and stored obIndex become 44, while the success note
// prints 300. The delete looks under (0, 300), finds nothing and stops after the read, leaving the
// pair allocated.
TEST_F(AibAllocTest, ObserveIndexAbove255IsAllocatedAndStoredUnderItsLow8BitsButDeletedUnderAll)
{
    const PortObserveCfg cfg = erspan_test::V4Config(300, "10.9.0.9");

    ASSERT_EQ(AddAib(cfg), 0u);

    for (const sim::Call& alloc : CallsOf(kAlloc)) {
        EXPECT_THAT(alloc.args, HasSubstr("owner=44 keyLen=4"));
    }
    for (const sim::AibRecord& aib : mainAib().allocated()) {
        EXPECT_EQ(aib.owner, 44u);
    }
    ASSERT_TRUE(mainBoard().db().aibRes().get(sim::key(0, 44)).has_value());
    EXPECT_EQ(mainBoard().db().aibRes().get(sim::key(0, 44))->obIndex, 44u);
    EXPECT_THAT(reports().texts().back(), HasSubstr("success, obIndex:300-aib2:2001"));

    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();
    EXPECT_EQ(DelAib(cfg), sim::code::kNotFound);

    EXPECT_EQ(ServiceCalls(mark), (std::vector<std::string>{kIsMmb, kRead}));
    EXPECT_EQ(CallsOf(kRead, mark).at(0).values, (std::vector<uint64_t>{0, 300}));
    EXPECT_THAT(
        ReportLines(reports().since(reportMark)),
        ElementsAre("DiagLog 4097 MIRR del portObserve aib, read from db, expRet=0,Line=#!(ERSPAN)",
                    "PrintDbg 4 MIRR del portObserve aib, read from db, expRet=0,Line=#!(ERSPAN)"));
    EXPECT_EQ(Slots(mainAib().allocated()), "aib1:1001 aib2:2001");
}

// The add stores and announces vrId 0 even for a configuration with 5, whereas the delete builds
// its key from the configuration and reads (5, 7).
TEST_F(AibAllocTest, ConfigurationVrIdIsNotStoredButKeysTheDelete)
{
    const PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9", /*vrId=*/5);
    ASSERT_EQ(AddAib(cfg), 0u);
    EXPECT_EQ(chassis().bus().posted().at(0).data,
              erspan_test::BytesOf(aib_test::Res(0, 7, 2001, 1001, 1, 1)));
    ASSERT_TRUE(mainBoard().db().aibRes().get(sim::key(0, 7)).has_value());
    EXPECT_EQ(mainBoard().db().aibRes().get(sim::key(0, 7))->vrId, 0u);

    // Where the database holds a record under (5, 7), the delete finds and removes it.
    const AibRes underFive = aib_test::Res(5, 7, 2001, 1001, 1, 1);
    // It names the ids and versions the add just allocated, so the delete can free them. The
    // record under (0, 7) is another key and stays.
    mainBoard().db().aibRes().put(sim::key(5, 7), underFive);
    const size_t mark = journal().mark();

    EXPECT_EQ(DelAib(cfg), 0u);

    EXPECT_EQ(CallsOf(kRead, mark).at(0).values, (std::vector<uint64_t>{5, 7}));
    EXPECT_EQ(CallsOf(kDelete, mark).at(0).values, (std::vector<uint64_t>{5, 7}));
    EXPECT_EQ(CallsOf(kSync, mark).at(0).in.at(0), erspan_test::BytesOf(underFive));
    EXPECT_FALSE(mainBoard().db().aibRes().contains(sim::key(5, 7)));
    EXPECT_TRUE(mainBoard().db().aibRes().contains(sim::key(0, 7)));
}

// ---- ERSPAN_DelAib ----

TEST_F(AibAllocTest, DeleteFreesTheStoredPairAnnouncesAndThenDeletes)
{
    mainAib().setVersionBase(kHighVersion);
    const PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9");
    ASSERT_EQ(AddAib(cfg), 0u);
    const AibRes stored = *mainBoard().db().aibRes().get(sim::key(0, 7));
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    ASSERT_EQ(DelAib(cfg), 0u);

    // Both frees come before the announcement, and the record is removed last.
    EXPECT_EQ(ServiceCalls(mark),
              (std::vector<std::string>{kIsMmb, kRead, kFree, kCapacity, kFree, kSync, kDelete}));
    const std::vector<sim::Call> frees = CallsOf(kFree, mark);
    // Record 1 of a free is the handle. It has to carry the stored version next to the id, aib2
    // first and then aib1.
    EXPECT_EQ(frees.at(0).inAs<AibHandle>(1).aibId, stored.aib2Id);
    EXPECT_EQ(frees.at(0).inAs<AibHandle>(1).aibVer, stored.aib2Ver);
    EXPECT_EQ(frees.at(1).inAs<AibHandle>(1).aibId, stored.aib1Id);
    EXPECT_EQ(frees.at(1).inAs<AibHandle>(1).aibVer, stored.aib1Ver);
    const sim::Call sync = CallsOf(kSync, mark).at(0);
    EXPECT_EQ(sync.values, (std::vector<uint64_t>{ERSPAN_SYNC_AIB_DEL, 32}));
    EXPECT_EQ(sync.in.at(0), erspan_test::BytesOf(stored));
    EXPECT_EQ(CallsOf(kDelete, mark).at(0).values, (std::vector<uint64_t>{0, 7}));
    // Unlike the add, a successful delete sends no note.
    EXPECT_THAT(reports().since(reportMark), IsEmpty());
    EXPECT_THAT(mainAib().allocated(), IsEmpty());
    EXPECT_EQ(mainBoard().db().aibRes().size(), 0u);
}

TEST_F(AibAllocTest, DeleteFreesAib1ByTheRuleAlsoWhenTheRecordHasNone)
{
    mainBoard().answers().capacityValue = 0;
    const PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9");
    ASSERT_EQ(AddAib(cfg), 0u);
    // The delete asks for the capacity anew. Changing 0 to 1 between add and delete makes the rule
    // call for an aib1 that was not allocated.
    mainBoard().answers().capacityValue = 1;
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    EXPECT_EQ(DelAib(cfg), 0u);

    const sim::Call aib1Free = CallsOf(kFree, mark).at(1);
    EXPECT_EQ(aib1Free.inAs<AibRequest>(0).aibKind, ERSPAN_AIB_KIND_AIB1);
    // The record's zero id is not taken as a reason to skip the free. The service gets an all-zero
    // handle and answers 8193, which is reported, yet the delete goes on and returns 0.
    EXPECT_EQ(aib1Free.in.at(1), erspan_test::BytesOf(AibHandle{0, 0, {}}));
    EXPECT_THAT(
        ReportLines(reports().since(reportMark)),
        ElementsAre(
            "DiagLog 1 [MIRR]Free aib1 failed, ret:8193-obIndex:7-aib1Id:0-aib1Ver:0!(ERSPAN,#)",
            "PrintDbg 2 [MIRR]Free aib1 failed, ret:8193-obIndex:7-aib1Id:0-aib1Ver:0!(ERSPAN,#)"));
    EXPECT_EQ(mainBoard().db().aibRes().size(), 0u);
}

struct DelFailureCase {
    const char* name;
    std::string service;
    // Counted from when the fault is added, after the add. For MIRR_L3_FreeAib 1 is aib2 and 2 is
    // aib1.
    uint32_t nth;
    uint32_t code;
    // A failed free is reported but does not change the result, so those rows expect 0. Failures
    // of the database read and delete are returned as they are.
    uint32_t result;
    std::vector<std::string> calls;
    std::string report;  // sent twice: as "DiagLog <code>" and as "PrintDbg <level>"
    // The free reports use the fixed code 1 and put the service's code in the text; the database
    // reports use the service's code itself.
    uint32_t diagCode;
    uint32_t printLevel;
    const char* leftAllocated;
    bool recordLeft;
};

void PrintTo(const DelFailureCase& row, std::ostream* os)
{
    *os << row.name;
}

class AibDelFailureTest : public AibAllocTest,
                          public ::testing::WithParamInterface<DelFailureCase> {};

TEST_P(AibDelFailureTest, ReportsAndGoesOnOrStopsAsTheStepRequires)
{
    const DelFailureCase& row = GetParam();
    mainAib().setVersionBase(kHighVersion);
    const PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9");
    ASSERT_EQ(AddAib(cfg), 0u);
    // Added after the add so that the pair and its record exist before anything fails.
    chassis().faults().add({row.service, row.code, sim::FaultMode::Nth, row.nth});
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    EXPECT_EQ(DelAib(cfg), row.result);

    EXPECT_EQ(ServiceCalls(mark), row.calls);
    EXPECT_THAT(ReportLines(reports().since(reportMark)),
                ElementsAre("DiagLog " + std::to_string(row.diagCode) + " " + row.report,
                            "PrintDbg " + std::to_string(row.printLevel) + " " + row.report));
    // When one free fails, that AIB alone stays allocated: the other is still freed and the record
    // is still removed. A failed read leaves everything, and a failed record delete leaves the
    // record with both AIBs gone.
    EXPECT_EQ(Slots(mainAib().allocated()), row.leftAllocated);
    EXPECT_EQ(mainBoard().db().aibRes().contains(sim::key(0, 7)), row.recordLeft);
}

// Shared by the rows that run through to the last step. It copies the name strings defined above,
// which works because objects in one source file are initialised in the order of their
// definitions.
const std::vector<std::string> kFullDelete{kIsMmb, kRead, kFree, kCapacity, kFree, kSync, kDelete};

INSTANTIATE_TEST_SUITE_P(
    Failures, AibDelFailureTest,
    ::testing::Values(
        DelFailureCase{"ReadFails",
                       kRead,
                       1,
                       81,
                       81,
                       {kIsMmb, kRead},
                       "MIRR del portObserve aib, read from db, expRet=0,Line=#!(ERSPAN)",
                       81,
                       4,
                       "aib1:1001 aib2:2001",
                       true},
        DelFailureCase{
            "Aib2FreeFails", kFree, 1, 82, 0, kFullDelete,
            "[MIRR]Free aib2 failed, ret:82-obIndex:7-aib2Id:2001-aib2Ver:4294967301!(ERSPAN,#)", 1,
            2, "aib2:2001", false},
        DelFailureCase{
            "Aib1FreeFails", kFree, 2, 83, 0, kFullDelete,
            "[MIRR]Free aib1 failed, ret:83-obIndex:7-aib1Id:1001-aib1Ver:4294967301!(ERSPAN,#)", 1,
            2, "aib1:1001", false},
        DelFailureCase{"DeleteFails", kDelete, 1, 84, 84, kFullDelete,
                       "MIRR del portObserve aib, delete from db, expRet=0,Line=#!(ERSPAN)", 84, 4,
                       "", true}),
    erspan_test::RowName{});

// ---- The records as the L3 service receives them ----

static_assert(sizeof(AibKey) == (sizeof(void*) == 4 ? 8u : 16u));

TEST_F(AibAllocTest, L3ServiceReceivesTheFixedRequestsAZeroHandleAndTheOwnerKey)
{
    const PortObserveCfg cfg = erspan_test::V4Config(7, "10.9.0.9");
    ASSERT_EQ(AddAib(cfg), 0u);
    const std::vector<sim::Call> allocs = CallsOf(kAlloc);
    ASSERT_EQ(allocs.size(), 2u);
    // Order of allocation, so the index matches the journaled calls.
    const uint32_t kinds[] = {ERSPAN_AIB_KIND_AIB2, ERSPAN_AIB_KIND_AIB1};
    for (size_t i = 0; i < allocs.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "aib2" : "aib1");
        const sim::Call& alloc = allocs[i];
        EXPECT_EQ(alloc.values.at(0), ERSPAN_AIB_APP_ID);
        EXPECT_EQ(alloc.in.at(0), erspan_test::BytesOf(AibRequest{kinds[i], 1, 0, 0, 2}));
        // The journal copies the handle before the board fills it, so this shows that the library
        // clears it first.
        EXPECT_EQ(alloc.in.at(1), std::vector<uint8_t>(16, 0)) << "the handle as passed";
        ASSERT_EQ(alloc.in.at(2).size(), sizeof(AibKey));
        // The journal keeps the key's bytes, that is a pointer and not the value behind it, which
        // may be gone by now. The owner is therefore checked in the argument text, written during
        // the call.
        EXPECT_NE(alloc.inAs<AibKey>(2).keyData, nullptr);
        EXPECT_EQ(alloc.inAs<AibKey>(2).keyLen, 4u);
        EXPECT_THAT(alloc.args, HasSubstr("owner=7 keyLen=4"));
        ASSERT_EQ(alloc.out.at(0).size(), 16u);
    }
    EXPECT_EQ(allocs[0].outAs<AibHandle>().aibId, 2001u);
    EXPECT_EQ(allocs[1].outAs<AibHandle>().aibId, 1001u);

    const size_t mark = journal().mark();
    ASSERT_EQ(DelAib(cfg), 0u);
    const std::vector<sim::Call> frees = CallsOf(kFree, mark);
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0].values.at(0), ERSPAN_AIB_APP_ID);
    EXPECT_EQ(frees[0].in.at(0),
              erspan_test::BytesOf(AibRequest{ERSPAN_AIB_KIND_AIB2, 1, 0, 0, 2}));
    // AibHandle starts with the version, then the id: {1, 2001} is version 1 of AIB 2001.
    EXPECT_EQ(frees[0].in.at(1), erspan_test::BytesOf(AibHandle{1, 2001, {}}));
    EXPECT_EQ(frees[1].in.at(0),
              erspan_test::BytesOf(AibRequest{ERSPAN_AIB_KIND_AIB1, 1, 0, 0, 2}));
    EXPECT_EQ(frees[1].in.at(1), erspan_test::BytesOf(AibHandle{1, 1001, {}}));
}

}  // namespace
