// SPDX-License-Identifier: Apache-2.0
// Re-programming of the observe ports of a changed record: which ports are
// removed and with which keys, the removal buffers, the write between removal
// and re-adding, and what each failure leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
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
using refresh_test::ReportsOf;
using refresh_test::ServiceNamesSince;

// Calls ERSPAN_RefreshErspanOb directly with a record whose path has changed, against a simulated
// main board, and checks the traces it leaves. The fixture seeds the configuration, the mirror id
// and an older record; a test adjusts these or injects a fault, makes the call and then reads the
// removal list, the journal and the stored record. Marks are taken after the arranging and before
// the call, because journal and reports keep growing.
constexpr uint32_t kOb = 7;
constexpr uint32_t kMirrorId = 0x107;
constexpr uint32_t kMcid = 0xABC;

constexpr const char* kCfgReadFailed =
    "[MIRR]Get observe port db data failed, ret %u obindex %u!(%s,%d)";
constexpr const char* kDynRead = "[MIRR]Erspan read DynResource, ret %u, dynObCnt %u.(%s,%d)";
constexpr const char* kWriteFailed = "[MIRR]Write mirror arp failed, ret %u, obindex %u!(%s,%d)";

sim::Bytes ListBytes(const std::vector<DynResource>& list)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(list.data());
    return sim::Bytes(begin, begin + list.size() * sizeof(DynResource));
}

// Bit n of obBitmap set means that the entry serves observe index n. Fields without a parameter
// stay zero, which keeps the byte comparison of whole lists predictable.
DynResource Dyn(uint32_t resType, uint32_t resIndex, uint32_t obBitmap, uint32_t mirrorId)
{
    DynResource res{};
    res.resType = resType;
    res.resIndex = resIndex;
    res.obBitmap = obBitmap;
    res.mirrorId = mirrorId;
    return res;
}

// The main board holds the configuration of observe index 7 under (0, 7),
// its mirror id 0x107 (MCID 0xABC), and a stored record on port 3.
class Reprogram : public erspan_test::ErspanTest {
protected:
    void SetUp() override
    {
        ErspanTest::SetUp();
        db().putConfig(V4Config(kOb, "10.9.0.9"));
        mainBoard().observe().setMirrorId(kOb, kMirrorId);
        mainBoard().observe().setMcid(kMirrorId, kMcid);
        // The stored copy differs from rec in the out interface alone: reading back 3 means the
        // old record was kept, 4 that the new one was written.
        MirrorArp old = rec;
        old.outIfIndex = 3;
        db().mirrorArps().put(sim::key(0, kOb), old);
    }

    static sim::MirrorDb& db() { return mainBoard().db(); }
    // With this answer the refresh makes no mirror id look-up and removes no non-dynamic port; the
    // dynamic entries are still removed and both re-add calls still made.
    static void DynamicMode() { mainBoard().answers().needDynAllocRes = 1; }

    // Each removal the board saw: observe index, mirror id, resource index, isDyn.
    using RemovalWords = std::array<uint32_t, 4>;
    // Takes no mark: it returns the board's whole removal history. The exact comparisons below
    // hold because the fixture itself removes nothing.
    static std::vector<RemovalWords> Removals()
    {
        std::vector<RemovalWords> out;
        for (const sim::Removal& r : mainBoard().observe().removals()) {
            out.push_back({r.obIndex, r.mirrorId, r.resIndex, r.isDyn});
        }
        return out;
    }

    // Returns a value, so a fatal assertion cannot be used here. A wrong count is recorded as a
    // failure, and an empty list gives a blank Call instead of calling front() on an empty vector.
    static sim::Call Only(const std::vector<sim::Call>& calls)
    {
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? sim::Call{} : calls.front();
    }

    // Initialised with the fixture object, before SetUp runs, so SetUp can copy it. The fields not
    // named here, vrId among them, are zero.
    MirrorArp rec = [] {
        MirrorArp r{};
        r.obIndex = kOb;
        r.ipType = 1;
        r.dipV4 = sim::ipv4("10.9.0.9");
        r.outIfIndex = 4;
        r.isResolved = 1;
        return r;
    }();
};

TEST_F(Reprogram, NonDynamicPortIsRemovedStoredAndAddedBackInThatOrder)
{
    const size_t mark = journal().mark();

    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0u);

    EXPECT_EQ(
        ServiceNamesSince(mark),
        (std::vector<std::string>{"MIRR_DB_ReadMirrPortObserveCfg", "MIRR_DB_ReadDynResourceAll",
                                  "MIRR_IsNeedDynAllocRes", "MIRR_GetMirrIdByObIndexAndType",
                                  "MIRR_GetObservInfoForDel", "MIRR_INTF_DelObserPort",
                                  "MIRR_ProcessObserveForMcid", "MIRR_DB_WriteMirrMirrorArp",
                                  "MIRR_AddNonDynObservPort", "MIRR_AddDynObservPort"}));
    EXPECT_EQ(Only(journal().calls("MIRR_DB_ReadMirrPortObserveCfg", mark)).values,
              (std::vector<uint64_t>{0, kOb}));
    EXPECT_EQ(Only(journal().calls("MIRR_GetMirrIdByObIndexAndType", mark)).values,
              (std::vector<uint64_t>{0, kOb, kMirrorId}));
    EXPECT_THAT(Removals(), ::testing::ElementsAre(RemovalWords{kOb, kMirrorId, 0, 0}));
    EXPECT_EQ(Only(journal().calls("MIRR_ProcessObserveForMcid", mark)).values,
              (std::vector<uint64_t>{kMirrorId, kMcid, 0}));
    EXPECT_EQ(BytesOf(db().mirrorArps().get(sim::key(0, kOb)).value()), BytesOf(rec));
    EXPECT_EQ(Only(journal().calls("MIRR_AddNonDynObservPort", mark)).values,
              (std::vector<uint64_t>{kOb, kMirrorId}));
    EXPECT_EQ(Only(journal().calls("MIRR_AddDynObservPort", mark)).values,
              (std::vector<uint64_t>{kOb, 0}));
}

TEST_F(Reprogram, ConfigurationIsTheOneUnderWordZeroWhateverTheRecordsVrId)
{
    rec.vrId = 5;
    const size_t mark = journal().mark();
    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0u);
    EXPECT_EQ(Only(journal().calls("MIRR_DB_ReadMirrPortObserveCfg", mark)).values,
              (std::vector<uint64_t>{0, kOb}));

    // Clearing first matters: the configuration from SetUp under (0, 7) would otherwise still be
    // found. With only (5, 7) left, the read fails and the refresh answers 1.
    db().configs().clear();
    db().configs().put(sim::key(5, kOb), V4Config(kOb, "10.9.0.9", 5));  // under (5, 7) only
    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 1u);
}

TEST_F(Reprogram, DynamicEntriesServingTheIndexFollowTheNonDynamicPortInListOrder)
{
    db().dynResources() = {
        Dyn(0, 1, 1u << kOb, 0x201),
        Dyn(1, 2, 1u << kOb, 0x202),     // resType 1: passed over
        Dyn(2, 3, ~(1u << kOb), 0x203),  // does not serve 7
        Dyn(3, 4, 0xFFFFFFFFu, 0x204),
    };
    const std::vector<DynResource> list = db().dynResources();
    const size_t mark = journal().mark();

    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0u);

    EXPECT_THAT(Removals(), ::testing::ElementsAre(RemovalWords{kOb, kMirrorId, 0, 0},
                                                   RemovalWords{kOb, 0x201, 1, 1},
                                                   RemovalWords{kOb, 0x204, 4, 1}));
    std::vector<std::vector<uint64_t>> mcids;
    for (const sim::Call& call : journal().calls("MIRR_ProcessObserveForMcid", mark)) {
        mcids.push_back(call.values);
    }
    EXPECT_EQ(mcids, (std::vector<std::vector<uint64_t>>{
                         {kMirrorId, kMcid, 0}, {0x201, 0x7201, 0}, {0x204, 0x7204, 0}}));
    const sim::Call readd = Only(journal().calls("MIRR_AddDynObservPort", mark));
    EXPECT_EQ(readd.values, (std::vector<uint64_t>{kOb, 4}));
    EXPECT_EQ(readd.in.at(0), ListBytes(list)) << "the whole list, unchanged";
}

TEST_F(Reprogram, DynamicModeRemovesOnlyDynamicEntriesAndStillAddsTheNonDynamicPort)
{
    DynamicMode();
    db().dynResources() = {Dyn(0, 1, 1u << kOb, 0x201)};
    const size_t mark = journal().mark();

    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0u);

    EXPECT_EQ(journal().count("MIRR_GetMirrIdByObIndexAndType", mark), 0u);
    EXPECT_THAT(Removals(), ::testing::ElementsAre(RemovalWords{kOb, 0x201, 1, 1}));
    const std::vector<std::string> tail = journal().names(
        {"MIRR_DB_WriteMirrMirrorArp", "MIRR_AddNonDynObservPort", "MIRR_AddDynObservPort"}, mark);
    EXPECT_EQ(tail,
              (std::vector<std::string>{"MIRR_DB_WriteMirrMirrorArp", "MIRR_AddNonDynObservPort",
                                        "MIRR_AddDynObservPort"}));
}

// Where nothing sets the mirror id, the non-dynamic re-add gets 0.
struct MirrorIdRow {
    const char* name;
    bool dynamic;
};

void PrintTo(const MirrorIdRow& row, std::ostream* os)
{
    *os << row.name;
}

class UnsetMirrorId : public Reprogram, public ::testing::WithParamInterface<MirrorIdRow> {};

TEST_P(UnsetMirrorId, ReachesTheNonDynamicReaddAsZero)
{
    // Two ways to leave the id unset: dynamic mode skips the look-up, while a cleared id makes the
    // look-up run and fail. Neither stops the refresh, which still answers 0.
    if (GetParam().dynamic) {
        DynamicMode();
    } else {
        mainBoard().observe().clearMirrorId(kOb);  // the look-up fails and writes nothing
    }
    const size_t mark = journal().mark();

    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0u);

    EXPECT_EQ(Only(journal().calls("MIRR_AddNonDynObservPort", mark)).values,
              (std::vector<uint64_t>{kOb, 0}));
    if (!GetParam().dynamic) {
        EXPECT_THAT(Removals(), ::testing::ElementsAre(RemovalWords{kOb, 0, 0, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UnsetMirrorId,
                         ::testing::Values(MirrorIdRow{"DynamicMode", true},
                                           MirrorIdRow{"LookUpFails", false}),
                         erspan_test::RowName{});

// The obBitmap holds indexes 0 to 31; larger indexes are served by no entry.
struct BitmapRow {
    const char* name;
    uint32_t obIndex;
    uint32_t obBitmap;
    size_t removed;
};

void PrintTo(const BitmapRow& row, std::ostream* os)
{
    *os << row.name;
}

class BitmapSelection : public Reprogram, public ::testing::WithParamInterface<BitmapRow> {};

TEST_P(BitmapSelection, SelectsTheEntryOnlyWhenTheIndexBitIsSet)
{
    const BitmapRow& row = GetParam();
    // Dynamic mode keeps the non-dynamic removal out of the count, so the number of removals is 1
    // or 0 for the single list entry.
    DynamicMode();
    db().putConfig(V4Config(row.obIndex, "10.9.0.9"));
    db().dynResources() = {Dyn(0, 1, row.obBitmap, 0x201)};
    rec.obIndex = row.obIndex;
    const size_t mark = journal().mark();

    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0u);

    EXPECT_EQ(Removals().size(), row.removed);
    EXPECT_EQ(Only(journal().calls("MIRR_AddDynObservPort", mark)).values,
              (std::vector<uint64_t>{row.obIndex, 1}))
        << "the whole list is handed over all the same";
}

// Index 31 tests 1u << 31, which is 0x80000000; 0x7FFFFFFF lacks just that bit. From 32 on the
// shift is undefined for a 32-bit word, and a processor that masks the count to five bits would
// treat 32 as 0 and 33 as 1. The rows with 0x1 and 0x2 would then select the entry, so they pin
// the range limit.
INSTANTIATE_TEST_SUITE_P(Rows, BitmapSelection,
                         ::testing::Values(BitmapRow{"Index31TopBitSet", 31, 0x80000000u, 1},
                                           BitmapRow{"Index31TopBitClear", 31, 0x7FFFFFFFu, 0},
                                           BitmapRow{"Index0LowBitSet", 0, 0x00000001u, 1},
                                           BitmapRow{"Index32AllBits", 32, 0xFFFFFFFFu, 0},
                                           BitmapRow{"Index32LowBit", 32, 0x00000001u, 0},
                                           BitmapRow{"Index33SecondBit", 33, 0x00000002u, 0}),
                         erspan_test::RowName{});

TEST_F(Reprogram, RemovalBuffersAreZeroOnlyBeforeTheFirstRemoval)
{
    db().dynResources() = {Dyn(0, 1, 1u << kOb, 0x201)};
    const size_t mark = journal().mark();

    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0u);

    const std::vector<sim::Call> reads = journal().calls("MIRR_GetObservInfoForDel", mark);
    ASSERT_EQ(reads.size(), 2u);
    // in: cfg, key, obsInfo, portInfo; out: obsInfo, portInfo.
    EXPECT_EQ(reads[0].in.at(2), sim::Bytes(sizeof(ObservDelInfo), 0));
    EXPECT_EQ(reads[0].in.at(3), sim::Bytes(sizeof(PortDelInfo), 0));
    // The second read receives what the first one wrote: the same contents carry through the
    // refresh. A field that a later read leaves alone thus keeps the value from the previous
    // removal.
    EXPECT_EQ(reads[1].in.at(2), reads[0].out.at(0)) << "not zero-filled again";
    EXPECT_EQ(reads[1].in.at(3), reads[0].out.at(1));
    EXPECT_EQ(reads[0].values, (std::vector<uint64_t>{kOb, kMirrorId, 0, 0}));
    EXPECT_EQ(reads[1].values, (std::vector<uint64_t>{kOb, 0x201, 1, 1}));
}

TEST_F(Reprogram, DynResourceReadThatFailsButLeavesAListUsesAndFreesIt)
{
    DynamicMode();
    db().dynResources() = {Dyn(0, 1, 1u << kOb, 0x201)};
    // The read reports 0x66 but still hands over a list with one entry. The list counts, not the
    // code: the failure gives only a note, the entry is removed and the block is freed once.
    chassis().faults().add(
        sim::FaultRule{"MIRR_DB_ReadDynResourceAll", 0x66, sim::FaultMode::Once}.leavingList());
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0u);

    const std::vector<sim::Report> notes = ReportsOf(reports().since(reportMark), kDynRead);
    ASSERT_EQ(notes.size(), 1u);
    ExpectNote(notes[0], kDynRead, {0x66u, 1u});
    EXPECT_EQ(Removals().size(), 1u);
    EXPECT_EQ(Only(journal().calls("MIRR_AddDynObservPort", mark)).values,
              (std::vector<uint64_t>{kOb, 1}));
    EXPECT_EQ(journal().count("ZALD_MemFree_F", mark), 1u);
}

TEST_F(Reprogram, DynResourceCountWithoutAListRemovesNoDynamicEntry)
{
    DynamicMode();
    db().dynResources() = {Dyn(0, 1, 1u << kOb, 0x201)};
    // Success with a count of 1 but no list pointer: the removal loop has to depend on the pointer
    // too, not just on the count.
    chassis().faults().add(
        sim::FaultRule{"MIRR_DB_ReadDynResourceAll", 0, sim::FaultMode::Once}.withholdingList());

    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0u);

    EXPECT_TRUE(Removals().empty());
}

TEST_F(Reprogram, FailedConfigurationReadAnswersOneWhateverTheCode)
{
    struct Case {
        uint32_t code;
        bool byFault;
    };
    for (const Case c : {Case{sim::code::kNotFound, false}, Case{0x77, true}, Case{2, true}}) {
        SCOPED_TRACE(c.code);
        if (c.byFault) {
            chassis().faults().add(
                {"MIRR_DB_ReadMirrPortObserveCfg", c.code, sim::FaultMode::Once});
        } else {
            db().configs().clear();
        }
        const size_t mark = journal().mark();
        const size_t reportMark = reports().mark();

        EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 1u);

        EXPECT_EQ(ServiceNamesSince(mark),
                  (std::vector<std::string>{"MIRR_DB_ReadMirrPortObserveCfg"}));
        ExpectErrorReport(reports().since(reportMark), kCfgReadFailed, {c.code, kOb});
    }
    EXPECT_TRUE(Removals().empty());
    EXPECT_EQ(db().mirrorArps().get(sim::key(0, kOb))->outIfIndex, 3u);
}

TEST_F(Reprogram, FailedWriteKeepsTheOldRecordLeavesPortsRemovedAndFreesTheList)
{
    db().dynResources() = {Dyn(0, 1, 1u << kOb, 0x201)};
    chassis().faults().add({"MIRR_DB_WriteMirrMirrorArp", 0x99, sim::FaultMode::Once});
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    EXPECT_EQ(ERSPAN_RefreshErspanOb(&rec), 0x99u);

    ExpectErrorReport(ReportsOf(reports().since(reportMark), kWriteFailed), kWriteFailed,
                      {0x99u, kOb});
    EXPECT_EQ(Removals().size(), 2u);
    EXPECT_EQ(journal().count("MIRR_AddNonDynObservPort", mark), 0u);
    EXPECT_EQ(journal().count("MIRR_AddDynObservPort", mark), 0u);
    EXPECT_EQ(journal().count("ZALD_MemFree_F", mark), 1u);
    EXPECT_EQ(db().mirrorArps().get(sim::key(0, kOb))->outIfIndex, 3u);
}

}  // namespace
