// SPDX-License-Identifier: Apache-2.0
// Fault rules: once, on the Nth call, always, limited to a board; a null
// allocation; list readers that fail with or without a list; a source that
// answers where no rule fires.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirr_core.h"
#include "mirr_db.h"
#include "mirr_l3.h"
#include "mirr_report.h"
#include "sim/sim.h"
#include "zald_mem.h"

namespace {

// These tests check the fault injector itself, by calling the simulated services directly rather
// than through the mirror core. A rule names a service, the code it answers and the calls it fires
// on; a source callback can decide the calls that no rule takes. Each test resets the chassis,
// adds its rules and then makes the calls in a fixed order, because rules count calls. What a
// fault looks like depends on the service: an error code, a false role, a wrong count, a null
// pointer or a failed list read.
constexpr uint32_t kCode = 0x77;

// Four calls are enough to see a rule for the third call fire and then stop. Only the return codes
// are kept, as the VSI value plays no part here.
std::vector<uint32_t> fourVsiLookups()
{
    std::vector<uint32_t> results;
    for (int i = 0; i < 4; ++i) {
        uint32_t vsi = 0;
        results.push_back(MIRR_L3_GetVsiIndex(10, &vsi));
    }
    return results;
}

struct ModeCase {
    const char* name;
    // Rule under test, followed by the four answers expected in call order.
    sim::FaultRule rule;
    std::vector<uint32_t> results;
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const ModeCase& row, std::ostream* os)
{
    *os << row.name;
}

class SimFaultModeTest : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override
    {
        sim::reset();
        // The interface must exist so that calls without a fault answer 0; otherwise their own
        // error would blur the result.
        sim::chassis().board(sim::kMainBoard).l3().addInterface(10, 500);
    }
};

TEST_P(SimFaultModeTest, AnswersTheCodeOnTheCallsTheModeNames)
{
    const ModeCase& c = GetParam();
    sim::chassis().faults().add(c.rule);
    EXPECT_EQ(fourVsiLookups(), c.results) << c.name;
    // The expected count comes from the row itself: "Third" gives 1, "Always" gives 4, and the
    // rows for another board or service give 0. This works because kCode differs from 0.
    uint64_t expected = 0;
    for (uint32_t r : c.results) {
        expected += r == kCode ? 1 : 0;
    }
    EXPECT_EQ(sim::chassis().faults().injected(), expected);
    EXPECT_EQ(sim::chassis().faults().injected("MIRR_L3_GetVsiIndex"), expected);
}

// The last two rows are the negative cases: a rule limited to a board other than the caller's, and
// a rule for a service that is not called.
INSTANTIATE_TEST_SUITE_P(
    Modes, SimFaultModeTest,
    ::testing::Values(
        ModeCase{"Once", {"MIRR_L3_GetVsiIndex", kCode, sim::FaultMode::Once}, {kCode, 0, 0, 0}},
        ModeCase{"Third", {"MIRR_L3_GetVsiIndex", kCode, sim::FaultMode::Nth, 3}, {0, 0, kCode, 0}},
        ModeCase{"Always",
                 {"MIRR_L3_GetVsiIndex", kCode, sim::FaultMode::Always},
                 {kCode, kCode, kCode, kCode}},
        ModeCase{
            "OtherBoardOnly",
            sim::FaultRule{"MIRR_L3_GetVsiIndex", kCode, sim::FaultMode::Always}.onBoard("lpu"),
            {0, 0, 0, 0}},
        ModeCase{"OtherService", {"MIRR_L3_BindArp", kCode, sim::FaultMode::Always}, {0, 0, 0, 0}}),
    [](const auto& row) { return std::string(row.param.name); });

class SimFaultTest : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
};

TEST_F(SimFaultTest, RoleAnswerIsTheCode)
{
    // For a role query the code is the answer itself, so 0 makes the main board deny its role for
    // one call.
    sim::chassis().faults().add({"MIRR_IsMmb", 0, sim::FaultMode::Once});
    EXPECT_EQ(MIRR_IsMmb(), 0u);
    EXPECT_EQ(MIRR_IsMmb(), 1u);
}

TEST_F(SimFaultTest, RouteLookupCountIsTheCodeWithNothingWritten)
{
    // This service returns a count, so the fault shows up as an absurdly large number of next
    // hops. A caller must not use it as a loop limit.
    sim::chassis().faults().add({"MIRR_L3_GetAllNhpItem", 0xFFFFFFFF, sim::FaultMode::Once});
    std::vector<NhpItem> items(2);
    const RouteKey key{0, 0, 1};
    uint32_t flags = 0;
    EXPECT_EQ(MIRR_L3_GetAllNhpItem(&key, items.data(), 2, &flags), 0xFFFFFFFFu);
    // The vector starts zeroed, so 0 here shows that the failed call left the buffer alone.
    EXPECT_EQ(items[0].ifIndex, 0u);
}

TEST_F(SimFaultTest, AllocationFaultAnswersNull)
{
    // For a service that returns a pointer the code itself is not seen: the fault shows as null,
    // and no block is recorded as outstanding.
    sim::chassis().faults().add({"ZALD_MemAlloc_F", 1, sim::FaultMode::Once});
    EXPECT_EQ(ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo, 64, "t", 1), nullptr);
    EXPECT_TRUE(sim::chassis().memory().outstanding().empty());
    void* block = ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo, 64, "t", 2);
    ASSERT_NE(block, nullptr);
    ZALD_MemFree_F(g_mirrMemHandle, block, "t", 3);
    EXPECT_TRUE(sim::chassis().journal().calls("ZALD_MemAlloc_F").at(0).faulted);
}

TEST_F(SimFaultTest, ListReaderFailsWithOrWithoutAList)
{
    MirrorArp rec{};
    rec.obIndex = 7;
    // One stored record, so that the reader has a list to hand out when a rule lets it.
    sim::chassis().board(sim::kMainBoard).db().mirrorArps().put(sim::key(0, 7), rec);
    sim::Faults& faults = sim::chassis().faults();
    // Two rules on one service: this one takes the first call and the next one the second. The
    // second rule's count includes the call the first rule answered.
    faults.add({"MIRR_DB_MirrMirrorArpReadAll", kCode});
    faults.add(sim::FaultRule{"MIRR_DB_MirrMirrorArpReadAll", kCode, sim::FaultMode::Nth, 2}
                   .leavingList());

    MirrorArp* list = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(MIRR_DB_MirrMirrorArpReadAll(&list, &count), kCode);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);

    EXPECT_EQ(MIRR_DB_MirrMirrorArpReadAll(&list, &count), kCode);
    // Failure with a list: the caller gets the error and still owns the memory, so it has to free
    // the list even on this path.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(list[0].obIndex, 7u);
    EXPECT_TRUE(sim::chassis().memory().isOutstanding(list));
    ZALD_MemFree_F(g_mirrMemHandle, list, "t", 1);
    EXPECT_TRUE(sim::chassis().memory().outstanding().empty());
}

TEST_F(SimFaultTest, SourceAnswersTheCallsNoRuleFiresOn)
{
    sim::chassis().board(sim::kMainBoard).l3().addInterface(10, 500);
    sim::Faults& faults = sim::chassis().faults();
    faults.add({"MIRR_L3_GetVsiIndex", kCode, sim::FaultMode::Once});
    std::vector<std::string> asked;
    // The callback keeps a reference to asked, so it must be removed before asked goes out of
    // scope; the clear() below does that.
    faults.setSource([&](std::string_view service, std::string_view board) {
        asked.push_back(std::string(service) + "@" + std::string(board));
        // The call is recorded before the test, so the size is 2 during the second question. The
        // first lookup was taken by the rule, which makes this the third lookup.
        return asked.size() == 2 ? std::optional<sim::FaultHit>(sim::FaultHit{0x99}) : std::nullopt;
    });

    // Lookup 1 is answered by the rule, lookups 2 to 4 by the source, which is thus asked three
    // times and injects once. With the rule that makes two faults.
    EXPECT_EQ(fourVsiLookups(), (std::vector<uint32_t>{kCode, 0, 0x99, 0}));
    EXPECT_EQ(asked, std::vector<std::string>(3, "MIRR_L3_GetVsiIndex@main"));
    EXPECT_EQ(faults.injected(), 2u);

    // Services no fault reaches never ask it.
    MIRR_PrintDbg(4, "note");
    // The fourth question. The source has no fault for it, so the allocation succeeds.
    void* block = ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo, 8, "t", 1);
    ASSERT_NE(block, nullptr);
    ZALD_MemFree_F(g_mirrMemHandle, block, "t", 2);
    EXPECT_EQ(asked.size(), 4u);  // the allocation alone

    // Removes the source along with the rules: four more lookups succeed and asked does not grow.
    faults.clear();
    EXPECT_EQ(fourVsiLookups(), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(asked.size(), 4u);
}

}  // namespace
