// SPDX-License-Identifier: Apache-2.0
// The mirror-ARP store: ERSPAN_AddArp, ERSPAN_DelArp and ERSPAN_WriteMirrorArp
// against the simulated switch, called directly with the board current.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "erspan_test.h"
#include "report_lines.h"
#include "report_text.h"

namespace {

using erspan_test::BytesOf;
using erspan_test::JournaledServices;
using erspan_test::V4Config;
using erspan_test::V6Config;
using store_test::CheckFailure;
using store_test::Concat;
using store_test::FailedOutcome;
using store_test::Note;
using store_test::ReportsSince;

// Drives the add, delete and direct-write calls for mirror-ARP records on a simulated chassis and
// compares the outcome byte by byte. A typical test seeds records or faults, takes a journal mark
// and a report mark, makes one call, then checks the return code, the order of database and sync
// calls, the report texts and the stored record. The marks have to come after the seeding and
// right before the call, because whatever follows them is compared. Expected records are built by
// hand from a zeroed MirrorArp, so a field that should stay empty is compared as zero. The network
// set up in the fixture and the expected records hold the same numbers and must change together.
constexpr sim::Vrf kVrf{0, 0};
constexpr uint32_t kObIndex = 7;

// Text() prints a report's format unexpanded, so these strings must equal the library's character
// for character. The closing "(%s,%d)" matters too: IsLineArg() recognises it and the last
// argument is then compared as LINE.
constexpr const char* kV4Outcome = "[MIRR][MIRR]Get V4 outport ret %u, arp ip 0x%x(%s,%d)";
constexpr const char* kV6Outcome = "[MIRR][MIRR]Get V6 outport ret %u(%s,%d)";
constexpr const char* kWriteOutcome =
    "[MIRR]Set observe port, refresh erspan arp db, ret %u, obindex %u(%s,%d)";
// Labels, unlike the strings above, are arguments: they fill the first %s of the check-failure
// format, and CheckFailure() therefore puts them in quotes.
constexpr const char* kAddWriteLabel = "[MIRR][mirr add erspan arp]Write mirror arp to db";
constexpr const char* kDelReadLabel = "[MIRR][mirr del erspan arp]Read mirror arp from db";
constexpr const char* kDelDeleteLabel = "[MIRR][mirr del erspan arp]Del mirror arp from db";

// The main board reaches 10.9.0.0/16 and 2001:db8:9::/48 through L3
// interface 10 (VSI 500) and a neighbour on port 3.
class MirrorArpStoreTest : public erspan_test::ErspanTest {
protected:
    void SetUp() override
    {
        ErspanTest::SetUp();
        sim::L3Service& l3 = mainBoard().l3();
        l3.addInterface(10, 500);
        l3.addPort(3);
        l3.addRoute(kVrf, "10.9.0.0/16", {{sim::ipv4("10.1.0.1"), 10}});
        l3.setArp(kVrf, 10, sim::ipv4("10.1.0.1"),
                  {sim::mac("00:11:22:33:44:55"), 0, 3, 0x0123, 0xA77});
        l3.addRoute6(kVrf, "2001:db8:9::/48", {{sim::ipv6Key("2001:db8:1::1"), 10}});
        l3.setNd(kVrf, 10, sim::ipv6Key("2001:db8:1::1"),
                 {sim::mac("00:11:22:33:44:66"), sim::kNdUsable, 3, 0x0456, 0xB88});
    }

    static std::vector<std::string> DbCallsSince(size_t mark)
    {
        return journal().names({"MIRR_DB_ReadMirrMirrorArp", "MIRR_DB_WriteMirrMirrorArp",
                                "MIRR_DB_DelMirrMirrorArp", "MIRR_DBTblMsgSync"},
                               mark);
    }
    static std::optional<MirrorArp> Stored(uint32_t vrId, uint32_t obIndex,
                                           const char* board = sim::kMainBoard)
    {
        return chassis().board(board).db().mirrorArps().get(sim::key(vrId, obIndex));
    }
    static void Store(const MirrorArp& rec)
    {
        mainBoard().db().mirrorArps().put(sim::keyOf(rec), rec);
    }
    static std::vector<uint8_t> KeyBytes(uint32_t vrId, uint32_t obIndex)
    {
        return BytesOf(sim::key(vrId, obIndex));
    }
};

MirrorArp ResolvedV4Record()
{
    MirrorArp rec{};
    rec.vrId = 0;
    rec.obIndex = kObIndex;
    rec.dipV4 = sim::ipv4("10.9.0.9");
    rec.outIfIndex = 3;
    rec.nhAttr = 0xA77;
    rec.isResolved = 1;
    rec.cfgOutIfIndex = 3;
    rec.ipType = 1;
    rec.vsiIndex = 500;
    rec.nhTag = 0x0123;
    rec.cfgTag = 0xBEEF;
    rec.nhIfIndex = 10;
    rec.nhIpV4 = sim::ipv4("10.1.0.1");
    const sim::Mac mac = sim::mac("00:11:22:33:44:55");
    std::memcpy(rec.nhMac, mac.data(), sizeof(rec.nhMac));
    return rec;
}

PortObserveCfg ResolvableV4Config()
{
    PortObserveCfg cfg = V4Config(kObIndex, "10.9.0.9");
    cfg.outIfIndex = 3;
    cfg.cfgTag = 0xBEEF;
    cfg.sipV4 = sim::ipv4("192.0.2.1");
    return cfg;
}

// ---- The board-role gate and ipType 0 ----

struct GateCase {
    const char* name;
    bool isDelete;
    bool onMainBoard;
    uint32_t ipType;
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const GateCase& row, std::ostream* os)
{
    *os << row.name;
}

class StoreGateTest : public MirrorArpStoreTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(StoreGateTest, AsksOnlyTheBoardRoleAndChangesNothing)
{
    const GateCase& row = GetParam();
    if (!row.onMainBoard) {
        mainBoard().setRole(sim::Role::Smb);
    }
    MirrorArp stored = ResolvedV4Record();
    Store(stored);
    PortObserveCfg cfg = ResolvableV4Config();
    cfg.ipType = row.ipType;
    cfg.outIfIndex = 42;
    const std::vector<uint8_t> cfgBefore = BytesOf(cfg);
    const size_t calls = journal().mark();
    const size_t sent = reports().mark();

    const uint32_t result = row.isDelete ? ERSPAN_DelArp(&cfg) : ERSPAN_AddArp(&cfg);

    EXPECT_EQ(result, 0u);
    EXPECT_EQ(JournaledServices(calls), std::vector<std::string>{"MIRR_IsMmb"});
    EXPECT_TRUE(ReportsSince(sent).empty());
    EXPECT_EQ(BytesOf(cfg), cfgBefore);
    ASSERT_EQ(mainBoard().db().mirrorArps().size(), 1u);
    EXPECT_EQ(BytesOf(*Stored(0, kObIndex)), BytesOf(stored));
    EXPECT_TRUE(chassis().bus().empty());
}

INSTANTIATE_TEST_SUITE_P(AddAndDelete, StoreGateTest,
                         ::testing::Values(GateCase{"AddOffTheMainBoard", false, false, 1},
                                           GateCase{"DeleteOffTheMainBoard", true, false, 1},
                                           GateCase{"AddWithIpTypeNone", false, true, 0},
                                           GateCase{"DeleteWithIpTypeNone", true, true, 0}),
                         erspan_test::RowName{});

// ---- ERSPAN_AddArp ----

struct ResolvedCase {
    const char* name;
    // Builders instead of finished values, so that the records are made while the test runs;
    // captureless lambdas convert to these pointers.
    PortObserveCfg (*config)();
    MirrorArp (*expected)();
    std::string note;
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const ResolvedCase& row, std::ostream* os)
{
    *os << row.name;
}

class AddArpResolvedTest : public MirrorArpStoreTest,
                           public ::testing::WithParamInterface<ResolvedCase> {};

TEST_P(AddArpResolvedTest, AnnouncesThenWritesTheResolvedRecordWithOneNote)
{
    const ResolvedCase& row = GetParam();
    const PortObserveCfg cfg = row.config();
    const std::vector<uint8_t> expected = BytesOf(row.expected());
    const size_t calls = journal().mark();
    const size_t sent = reports().mark();

    EXPECT_EQ(ERSPAN_AddArp(&cfg), 0u);

    EXPECT_EQ(ReportsSince(sent), std::vector<std::string>{row.note});
    EXPECT_EQ(DbCallsSince(calls),
              (std::vector<std::string>{"MIRR_DBTblMsgSync", "MIRR_DB_WriteMirrMirrorArp"}));
    const std::vector<sim::Call> syncs = journal().calls("MIRR_DBTblMsgSync", calls);
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].values, (std::vector<uint64_t>{2, 112}));
    EXPECT_EQ(syncs[0].in.at(0), expected);
    const std::optional<MirrorArp> stored = Stored(0, kObIndex);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(BytesOf(*stored), expected);
}

INSTANTIATE_TEST_SUITE_P(
    ByFamily, AddArpResolvedTest,
    ::testing::Values(ResolvedCase{"Ipv4", ResolvableV4Config, ResolvedV4Record,
                                   Note(kV4Outcome,
                                        ", 0, " + std::to_string(sim::ipv4("10.9.0.9")))},
                      ResolvedCase{"Ipv6",
                                   [] {
                                       PortObserveCfg cfg = V6Config(kObIndex, "2001:db8:9::9");
                                       cfg.cfgTag = 0x0BAD;
                                       cfg.dipV4 =
                                           sim::ipv4("10.9.0.9");  // not the family's address
                                       return cfg;
                                   },
                                   [] {
                                       MirrorArp rec{};
                                       rec.obIndex = kObIndex;
                                       rec.outIfIndex = 3;
                                       rec.nhAttr = 0xB88;
                                       rec.isResolved = 1;
                                       rec.ipType = 2;
                                       const sim::Ipv6Net dip = sim::ipv6("2001:db8:9::9");
                                       std::memcpy(rec.dipV6, dip.data(), sizeof(rec.dipV6));
                                       rec.vsiIndex = 500;
                                       rec.nhTag = 0x0456;
                                       rec.cfgTag = 0x0BAD;
                                       rec.nhIfIndex = 10;
                                       const sim::Ipv6Key nh = sim::ipv6Key("2001:db8:1::1");
                                       std::memcpy(rec.nhIpV6, nh.data(), sizeof(rec.nhIpV6));
                                       const sim::Mac mac = sim::mac("00:11:22:33:44:66");
                                       std::memcpy(rec.nhMac, mac.data(), sizeof(rec.nhMac));
                                       return rec;
                                   },
                                   Note(kV6Outcome, ", 0")}),
    erspan_test::RowName{});

struct UnresolvedCase {
    const char* name;
    // The configuration and the record must agree on the copied fields; the test compares the
    // whole record, so a field missing from the builder counts as an expected zero.
    PortObserveCfg (*config)();
    MirrorArp (*expected)();
    std::vector<std::string> outcome;  // empty: no resolution runs
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const UnresolvedCase& row, std::ostream* os)
{
    *os << row.name;
}

class AddArpUnresolvedTest : public MirrorArpStoreTest,
                             public ::testing::WithParamInterface<UnresolvedCase> {};

TEST_P(AddArpUnresolvedTest, StoresTheConfigurationFieldsWithResolutionFieldsZero)
{
    const UnresolvedCase& row = GetParam();
    const PortObserveCfg cfg = row.config();
    const std::vector<uint8_t> expected = BytesOf(row.expected());
    const size_t calls = journal().mark();
    const size_t sent = reports().mark();

    EXPECT_EQ(ERSPAN_AddArp(&cfg), 0u);

    const std::optional<MirrorArp> stored = Stored(cfg.vrId, kObIndex);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(BytesOf(*stored), expected);
    const std::vector<sim::Call> syncs = journal().calls("MIRR_DBTblMsgSync", calls);
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].in.at(0), expected);
    EXPECT_EQ(DbCallsSince(calls),
              (std::vector<std::string>{"MIRR_DBTblMsgSync", "MIRR_DB_WriteMirrMirrorArp"}));

    const std::vector<sim::Report> all = reports().since(sent);
    if (row.outcome.empty()) {
        EXPECT_THAT(store_test::Texts(all), ::testing::IsEmpty());
        EXPECT_EQ(JournaledServices(calls),
                  (std::vector<std::string>{"MIRR_IsMmb", "MIRR_DBTblMsgSync",
                                            "MIRR_DB_WriteMirrMirrorArp"}));
        return;
    }
    // The resolution reports its own failure first; the outcome closes the story.
    ASSERT_GE(all.size(), row.outcome.size());
    const std::vector<sim::Report> outcome(
        all.end() - static_cast<std::ptrdiff_t>(row.outcome.size()), all.end());
    EXPECT_EQ(store_test::Texts(outcome), row.outcome);
    store_test::ExpectSharedLine(outcome);
    size_t outcomeReports = 0;
    for (const sim::Report& report : all) {
        outcomeReports += (report.format == kV4Outcome || report.format == kV6Outcome) ? 1u : 0u;
    }
    EXPECT_EQ(outcomeReports, row.outcome.size());
}

INSTANTIATE_TEST_SUITE_P(
    ByIpType, AddArpUnresolvedTest,
    ::testing::Values(
        UnresolvedCase{
            "Ipv4WithoutRoute",
            [] {
                PortObserveCfg cfg = V4Config(kObIndex, "10.77.0.1");
                cfg.outIfIndex = 5;
                cfg.cfgTag = 0x2222;
                return cfg;
            },
            [] {
                MirrorArp rec{};
                rec.obIndex = kObIndex;
                rec.dipV4 = sim::ipv4("10.77.0.1");
                rec.cfgOutIfIndex = 5;
                rec.ipType = 1;
                rec.cfgTag = 0x2222;
                return rec;
            },
            FailedOutcome(1, kV4Outcome, ", 1, " + std::to_string(sim::ipv4("10.77.0.1")))},
        UnresolvedCase{"Ipv6WithoutRoute",
                       [] {
                           PortObserveCfg cfg = V6Config(kObIndex, "2001:db8:77::1");
                           cfg.outIfIndex = 5;
                           cfg.cfgTag = 0x3333;
                           return cfg;
                       },
                       [] {
                           MirrorArp rec{};
                           rec.obIndex = kObIndex;
                           const sim::Ipv6Net dip = sim::ipv6("2001:db8:77::1");
                           std::memcpy(rec.dipV6, dip.data(), sizeof(rec.dipV6));
                           rec.cfgOutIfIndex = 5;
                           rec.ipType = 2;
                           rec.cfgTag = 0x3333;
                           return rec;
                       },
                       FailedOutcome(1, kV6Outcome, ", 1")},
        UnresolvedCase{
            "Ipv4OnAPortWithoutNeighbour",
            [] {
                PortObserveCfg cfg = ResolvableV4Config();
                cfg.outIfIndex = 9;  // the neighbour is on port 3
                return cfg;
            },
            [] {
                MirrorArp rec{};
                rec.obIndex = kObIndex;
                rec.dipV4 = sim::ipv4("10.9.0.9");
                rec.cfgOutIfIndex = 9;
                rec.ipType = 1;
                rec.cfgTag = 0xBEEF;
                return rec;
            },
            FailedOutcome(1, kV4Outcome, ", 1, " + std::to_string(sim::ipv4("10.9.0.9")))},
        UnresolvedCase{"IpTypeThreeCopiesNoAddress",
                       [] {
                           PortObserveCfg cfg = V6Config(kObIndex, "2001:db8:9::9");
                           cfg.dipV4 = sim::ipv4("10.9.0.9");
                           cfg.ipType = 3;
                           cfg.outIfIndex = 5;
                           cfg.cfgTag = 0x4444;
                           return cfg;
                       },
                       [] {
                           MirrorArp rec{};
                           rec.obIndex = kObIndex;
                           rec.cfgOutIfIndex = 5;
                           rec.ipType = 3;
                           rec.cfgTag = 0x4444;
                           return rec;
                       },
                       {}}),
    erspan_test::RowName{});

TEST_F(MirrorArpStoreTest, AddArpWriteFailureReturnsTheCodeAfterTheSyncWasSent)
{
    chassis().faults().add({"MIRR_DB_WriteMirrMirrorArp", 0x7701, sim::FaultMode::Once});
    const PortObserveCfg cfg = ResolvableV4Config();
    const size_t calls = journal().mark();
    const size_t sent = reports().mark();

    EXPECT_EQ(ERSPAN_AddArp(&cfg), 0x7701u);

    EXPECT_EQ(DbCallsSince(calls),
              (std::vector<std::string>{"MIRR_DBTblMsgSync", "MIRR_DB_WriteMirrMirrorArp"}));
    ASSERT_EQ(mainBoard().db().syncs(2).size(), 1u);
    EXPECT_EQ(mainBoard().db().syncs(2)[0].data, BytesOf(ResolvedV4Record()));
    EXPECT_FALSE(Stored(0, kObIndex).has_value());
    EXPECT_EQ(ReportsSince(sent), Concat({{Note(kV4Outcome, ", 0, " + std::to_string(cfg.dipV4))},
                                          CheckFailure(0x7701, kAddWriteLabel)}));
}

TEST_F(MirrorArpStoreTest, AddArpAgainReplacesTheRecordWithoutReadingIt)
{
    PortObserveCfg cfg = ResolvableV4Config();
    ASSERT_EQ(ERSPAN_AddArp(&cfg), 0u);
    cfg.cfgTag = 0x1234;
    const size_t calls = journal().mark();

    EXPECT_EQ(ERSPAN_AddArp(&cfg), 0u);

    EXPECT_EQ(DbCallsSince(calls),
              (std::vector<std::string>{"MIRR_DBTblMsgSync", "MIRR_DB_WriteMirrMirrorArp"}));
    MirrorArp expected = ResolvedV4Record();
    expected.cfgTag = 0x1234;
    EXPECT_EQ(BytesOf(*Stored(0, kObIndex)), BytesOf(expected));
    EXPECT_EQ(mainBoard().db().mirrorArps().size(), 1u);
}

TEST_F(MirrorArpStoreTest, VrIdWithTheTopBitSetIsZeroExtendedIntoRecordAndKey)
{
    const PortObserveCfg added = V4Config(kObIndex, "10.9.0.9", 0x8001);
    ASSERT_EQ(ERSPAN_AddArp(&added), 0u);

    const std::optional<MirrorArp> stored = Stored(0x8001, kObIndex);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->vrId, 0x00008001u);
    ASSERT_EQ(mainBoard().db().syncs(2).size(), 1u);
    const std::vector<uint8_t> announced = mainBoard().db().syncs(2)[0].data;
    EXPECT_EQ(std::vector<uint8_t>(announced.begin(), announced.begin() + 8),
              KeyBytes(0x8001, kObIndex));

    PortObserveCfg removed = added;
    const size_t calls = journal().mark();
    EXPECT_EQ(ERSPAN_DelArp(&removed), 0u);

    const std::vector<sim::Call> reads = journal().calls("MIRR_DB_ReadMirrMirrorArp", calls);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].values, (std::vector<uint64_t>{0x8001, kObIndex}));
    ASSERT_EQ(mainBoard().db().syncs(3).size(), 1u);
    EXPECT_EQ(mainBoard().db().syncs(3)[0].data, KeyBytes(0x8001, kObIndex));
    EXPECT_FALSE(Stored(0x8001, kObIndex).has_value());
}

// ---- ERSPAN_DelArp ----

struct HandBackCase {
    const char* name;
    uint32_t storedOutIfIndex;
};

// By name: the raw bytes would include the padding after storedOutIfIndex.
void PrintTo(const HandBackCase& row, std::ostream* os)
{
    *os << row.name;
}

class DelArpHandBackTest : public MirrorArpStoreTest,
                           public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(DelArpHandBackTest, AnnouncesTheKeyDeletesAndHandsBackTheOutInterface)
{
    MirrorArp stored = ResolvedV4Record();
    stored.outIfIndex = GetParam().storedOutIfIndex;
    Store(stored);
    PortObserveCfg cfg = ResolvableV4Config();
    cfg.outIfIndex = 42;
    PortObserveCfg expectedCfg = cfg;
    expectedCfg.outIfIndex = GetParam().storedOutIfIndex;
    const size_t calls = journal().mark();
    const size_t sent = reports().mark();

    EXPECT_EQ(ERSPAN_DelArp(&cfg), 0u);

    EXPECT_EQ(BytesOf(cfg), BytesOf(expectedCfg));
    EXPECT_EQ(DbCallsSince(calls),
              (std::vector<std::string>{"MIRR_DB_ReadMirrMirrorArp", "MIRR_DBTblMsgSync",
                                        "MIRR_DB_DelMirrMirrorArp"}));
    const std::vector<sim::Call> syncs = journal().calls("MIRR_DBTblMsgSync", calls);
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].values, (std::vector<uint64_t>{3, 8}));
    EXPECT_EQ(syncs[0].in.at(0), KeyBytes(0, kObIndex));
    EXPECT_FALSE(Stored(0, kObIndex).has_value());
    EXPECT_TRUE(ReportsSince(sent).empty());
}

// In the second row the stored 0 replaces 42: the value is handed back even when the record never
// got an out interface.
INSTANTIATE_TEST_SUITE_P(StoredRecord, DelArpHandBackTest,
                         ::testing::Values(HandBackCase{"Resolved", 3},
                                           HandBackCase{"NeverResolved", 0}),
                         erspan_test::RowName{});

struct DelFailureCase {
    const char* name;
    bool recordStored;
    const char* refusedService;  // nullptr: no fault
    // Serves as the injected code, the expected return value and the code in the report. Without a
    // fault it is what the read answers for an absent key.
    uint32_t code;
    const char* label;
    std::vector<std::string> dbCalls;
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const DelFailureCase& row, std::ostream* os)
{
    *os << row.name;
}

class DelArpFailureTest : public MirrorArpStoreTest,
                          public ::testing::WithParamInterface<DelFailureCase> {};

TEST_P(DelArpFailureTest, ReturnsTheCodeWithCfgUnchanged)
{
    const DelFailureCase& row = GetParam();
    if (row.recordStored) {
        Store(ResolvedV4Record());
    }
    if (row.refusedService != nullptr) {
        chassis().faults().add({row.refusedService, row.code, sim::FaultMode::Once});
    }
    PortObserveCfg cfg = ResolvableV4Config();
    cfg.outIfIndex = 42;
    const std::vector<uint8_t> cfgBefore = BytesOf(cfg);
    const size_t calls = journal().mark();
    const size_t sent = reports().mark();

    EXPECT_EQ(ERSPAN_DelArp(&cfg), row.code);

    EXPECT_EQ(BytesOf(cfg), cfgBefore);
    EXPECT_EQ(DbCallsSince(calls), row.dbCalls);
    EXPECT_EQ(ReportsSince(sent), CheckFailure(row.code, row.label));
    EXPECT_EQ(Stored(0, kObIndex).has_value(), row.recordStored);
}

INSTANTIATE_TEST_SUITE_P(
    DatabaseRefusals, DelArpFailureTest,
    ::testing::Values(
        DelFailureCase{
            "NoStoredRecord", false, nullptr, 0x1001, kDelReadLabel, {"MIRR_DB_ReadMirrMirrorArp"}},
        DelFailureCase{"ReadRefused",
                       true,
                       "MIRR_DB_ReadMirrMirrorArp",
                       0x6602,
                       kDelReadLabel,
                       {"MIRR_DB_ReadMirrMirrorArp"}},
        DelFailureCase{
            "DeleteRefusedAfterTheSync",
            true,
            "MIRR_DB_DelMirrMirrorArp",
            0x6601,
            kDelDeleteLabel,
            {"MIRR_DB_ReadMirrMirrorArp", "MIRR_DBTblMsgSync", "MIRR_DB_DelMirrMirrorArp"}}),
    erspan_test::RowName{});

// ---- ERSPAN_WriteMirrorArp ----

MirrorArp HandedInRecord()
{
    MirrorArp rec = ResolvedV4Record();
    rec.vrId = 3;
    rec.obIndex = 9;
    rec.reserved1 = 0x5EED;
    rec.ipType = 7;
    return rec;
}

TEST_F(MirrorArpStoreTest, WriteMirrorArpStoresAsIsOnAnyBoardWithoutSync)
{
    chassis().addBoard("lpu1", sim::Role::Lpu);
    const MirrorArp rec = HandedInRecord();
    const std::vector<uint8_t> before = BytesOf(rec);
    const size_t calls = journal().mark();
    const size_t sent = reports().mark();

    uint32_t result = 0xFFFFFFFFu;
    {
        const sim::ScopedBoard onLpu(chassis(), "lpu1");
        result = ERSPAN_WriteMirrorArp(&rec);
    }

    EXPECT_EQ(result, 0u);
    EXPECT_EQ(BytesOf(rec), before);
    const std::optional<MirrorArp> stored = Stored(3, 9, "lpu1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(BytesOf(*stored), before);
    EXPECT_EQ(JournaledServices(calls),
              (std::vector<std::string>{"MIRR_DB_WriteMirrMirrorArp", "MIRR_PrintDbg"}));
    EXPECT_EQ(ReportsSince(sent), std::vector<std::string>{Note(kWriteOutcome, ", 0, 9")});
    EXPECT_TRUE(chassis().bus().empty());
}

TEST_F(MirrorArpStoreTest, WriteMirrorArpFailureIsReportedInFullAndReturned)
{
    chassis().faults().add({"MIRR_DB_WriteMirrMirrorArp", 0x7702, sim::FaultMode::Once});
    const MirrorArp rec = HandedInRecord();
    const size_t sent = reports().mark();

    EXPECT_EQ(ERSPAN_WriteMirrorArp(&rec), 0x7702u);

    EXPECT_EQ(ReportsSince(sent), FailedOutcome(0x7702, kWriteOutcome, ", 30466, 9"));
    store_test::ExpectSharedLine(reports().since(sent));
    EXPECT_FALSE(Stored(3, 9).has_value());
    EXPECT_TRUE(chassis().bus().empty());
}

// ---- Other boards ----

TEST_F(MirrorArpStoreTest, OtherBoardsFollowAddAndDeleteThroughTheirSyncs)
{
    chassis().addBoard("smb1", sim::Role::Smb);
    PortObserveCfg cfg = ResolvableV4Config();

    ASSERT_EQ(ERSPAN_AddArp(&cfg), 0u);
    chassis().pump();
    const std::optional<MirrorArp> copy = Stored(0, kObIndex, "smb1");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(BytesOf(*copy), BytesOf(ResolvedV4Record()));

    ASSERT_EQ(ERSPAN_DelArp(&cfg), 0u);
    chassis().pump();
    EXPECT_FALSE(Stored(0, kObIndex, "smb1").has_value());
    EXPECT_FALSE(Stored(0, kObIndex).has_value());
}

}  // namespace
