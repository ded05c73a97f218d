// SPDX-License-Identifier: Apache-2.0
// The simulated switch's model on its own. This program links every object
// of the model and nothing of the harness, the services or the library: a
// model that read a symbol only one of those defines would not link here.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/board.h"
#include "sim/memory.h"

namespace {

struct HandleCase {
    const char* name;
    uint32_t allocatedWith;
    uint32_t freedWith;
    size_t errors;
};

void PrintTo(const HandleCase& row, std::ostream* os)
{
    *os << row.name;
}

constexpr uint32_t kModule = 0x4D495252u;

class SimModelMemoryHandleTest : public ::testing::TestWithParam<HandleCase> {};

// The module's handle comes with every call; the memory keeps none of its own.
TEST_P(SimModelMemoryHandleTest, ComparesThePassedHandleWithTheModules)
{
    const HandleCase& c = GetParam();
    sim::MirrorMemory memory;
    const sim::CallSite site{"alone.c", 1, "main"};
    void* block = memory.allocate(16, site, sim::MemoryHandle{c.allocatedWith, kModule}, 7);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(memory.outstanding().size(), 1u);
    EXPECT_EQ(memory.outstanding()[0].handle, c.allocatedWith);
    EXPECT_TRUE(memory.release(block, site, sim::MemoryHandle{c.freedWith, kModule}))
        << "a wrong handle is recorded, the block released all the same";
    EXPECT_TRUE(memory.outstanding().empty());
    ASSERT_EQ(memory.errors().size(), c.errors);
    for (const sim::MemoryError& error : memory.errors()) {
        EXPECT_EQ(error.what, "wrong handle");
    }
}

INSTANTIATE_TEST_SUITE_P(Handles, SimModelMemoryHandleTest,
                         ::testing::Values(HandleCase{"module_both", kModule, kModule, 0},
                                           HandleCase{"other_alloc", 1, kModule, 1},
                                           HandleCase{"other_free", kModule, 1, 1},
                                           HandleCase{"other_both", 1, 2, 2}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SimModelAlone, BoardPowerCyclesWithoutAChassis)
{
    sim::Board board("lpu1", sim::Role::Lpu);
    board.db().putConfig(PortObserveCfg{});
    const uint8_t msg[4] = {1, 2, 3, 4};
    EXPECT_EQ(board.queue().send(msg, sizeof msg), 0u);
    board.powerCycle();
    EXPECT_EQ(board.db().configs().size(), 0u);
    EXPECT_TRUE(board.queue().empty());
    EXPECT_EQ(board.role(), sim::Role::Lpu);
}

}  // namespace
