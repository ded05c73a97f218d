// SPDX-License-Identifier: Apache-2.0
// The enums' name tables: each name maps to its value and back, the lists
// read as the grammar and the help print them, and a number draws a value.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "sim/sim.h"

namespace {

// Walks the rows of an enum table and converts each value to its name and back, so two rows
// sharing a value or a name fail in one of the directions. Misses differ by direction: find()
// answers with an empty optional, name() with a question mark. The remaining tests check the lists
// built from the rows, the draw by number and the order check. No test touches the chassis, so
// none needs a reset.
template <class Table>
void expectRoundTrip(const Table& table)
{
    for (const auto& [value, name] : table) {
        EXPECT_STREQ(table.name(value), name);
        ASSERT_TRUE(table.find(name).has_value()) << name;
        EXPECT_EQ(*table.find(name), value) << name;
    }
    EXPECT_FALSE(table.find("").has_value());
    EXPECT_FALSE(table.find("no-such-name").has_value());
}

// A table gets the round-trip check only by being listed here.
TEST(SimNames, EveryNameMapsToItsValueAndBack)
{
    expectRoundTrip(sim::kRoleNames);
    expectRoundTrip(sim::kSyncStatusNames);
    expectRoundTrip(sim::kSyncFaultNames);
    expectRoundTrip(sim::kOutageNames);
    expectRoundTrip(sim::kCallKindNames);
    expectRoundTrip(sim::kReportKindNames);
    expectRoundTrip(sim::kFaultModeNames);
}

TEST(SimNames, AValueOutsideTheTableIsNamedAsUnknown)
{
    EXPECT_STREQ(sim::kOutageNames.name(static_cast<sim::OutageKind>(7)), "?");
}

struct ListCase {
    std::string text;
    std::string expected;
    // Printed by its text: GoogleTest would otherwise dump the strings'
    // bytes, uninitialised ones included.
    friend void PrintTo(const ListCase& row, std::ostream* os) { *os << row.expected; }
};

class SimNameLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(SimNameLists, ReadAsTheToolPrintsThem)
{
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

// choices() puts commas between names and a word before the last, "or" unless another is passed;
// two names get no comma and a single name stands alone. alternatives() joins with bars and leaves
// out the value passed to it, so Delay is missing from its row.
INSTANTIATE_TEST_SUITE_P(
    Lists, SimNameLists,
    ::testing::Values(ListCase{sim::kRoleNames.choices(), "main, smb, cmb, lpu or other"},
                      ListCase{sim::kRoleNames.alternatives(), "main|smb|cmb|lpu|other"},
                      ListCase{sim::kSyncFaultNames.choices(), "drop, duplicate, delay or reorder"},
                      ListCase{sim::kSyncFaultNames.alternatives(sim::SyncFaultKind::Delay),
                               "drop|duplicate|reorder"},
                      ListCase{sim::kOutageNames.choices(), "memory or l3"},
                      ListCase{sim::kOutageNames.alternatives(), "memory|l3"},
                      ListCase{sim::kCallKindNames.choices("and"), "svc, entry and core"},
                      ListCase{sim::nameTable<sim::Role>({{sim::Role::Lpu, "lpu"}}).choices(),
                               "lpu"}));

TEST(SimNames, ANumberDrawsTheValueAtItsPlaceModuloTheRows)
{
    EXPECT_EQ(sim::kSyncFaultNames.at(0), sim::SyncFaultKind::Drop);
    EXPECT_EQ(sim::kSyncFaultNames.at(2), sim::SyncFaultKind::Delay);
    // The table has four rows, so 5 wraps to 5 % 4 = 1, the second row.
    EXPECT_EQ(sim::kSyncFaultNames.at(5), sim::SyncFaultKind::Duplicate);
    EXPECT_EQ(sim::kFaultModeNames.at(3), sim::FaultMode::Once);
    EXPECT_EQ(sim::kOutageNames.at(1), sim::OutageKind::L3);
}

TEST(SimNames, OnlyATableInTheEnumsOrderSaysSo)
{
    EXPECT_TRUE(sim::kRoleNames.inEnumOrder());
    constexpr auto reversed = sim::nameTable<sim::OutageKind>(
        {{sim::OutageKind::L3, "l3"}, {sim::OutageKind::Memory, "memory"}});
    // Evaluated at compile time, so a wrong answer here breaks the build rather than the test run.
    static_assert(!reversed.inEnumOrder());
    // The list follows the order of the rows, not of the enum's values.
    EXPECT_EQ(reversed.choices(), "l3 or memory");
}

}  // namespace
