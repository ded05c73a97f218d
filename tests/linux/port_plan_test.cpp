// SPDX-License-Identifier: Apache-2.0
// The out-port decision apart from the kernel: which device, which tag, and
// when (and in which VLAN) a bridge's FDB decides. Runs everywhere, also
// where the kernel has no VLAN interfaces or bridge VLAN filtering.
#include <gtest/gtest.h>

#include "erspan_linux/kernel_l3.h"
#include "report_lines.h"

namespace {

using erspan_linux::KernelLink;
using erspan_linux::PortPlan;

KernelLink linkOf(uint32_t ifIndex, const char* kind, uint32_t lower = 0, uint16_t vlan = 0,
                  bool filtering = false)
{
    KernelLink link;
    link.ifIndex = ifIndex;
    link.kind = kind;
    link.lower = lower;
    link.vlanId = vlan;
    link.vlanFiltering = filtering;
    return link;
}

struct PlanRow {
    const char* name;
    KernelLink l3;
    KernelLink carrier;
    uint32_t port;  // before the FDB
    uint16_t tag;
    uint32_t fdbBridge;
    uint16_t fdbVlan;
    friend void PrintTo(const PlanRow& row, std::ostream* os) { *os << row.name; }
};

class PortPlanTest : public ::testing::TestWithParam<PlanRow> {};

TEST_P(PortPlanTest, DeviceTagAndBridge)
{
    const PlanRow& row = GetParam();
    const PortPlan plan = erspan_linux::planOutPort(row.l3, row.carrier);
    EXPECT_EQ(plan.out.port, row.port);
    EXPECT_EQ(plan.out.tag, row.tag);
    EXPECT_EQ(plan.fdbBridge, row.fdbBridge);
    EXPECT_EQ(plan.fdbVlan, row.fdbVlan);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PortPlanTest,
    ::testing::Values(
        PlanRow{"PlainInterfaceIsItsOwnPort", linkOf(3, "veth"), linkOf(3, "veth"), 3, 0, 0, 0},
        PlanRow{"VlanOverAPortLeavesByThePortTagged", linkOf(7, "vlan", 3, 10), linkOf(3, "veth"),
                3, 10, 0, 0},
        PlanRow{"BridgeAsksItsFdbInAnyVlan", linkOf(5, "bridge"), linkOf(5, "bridge"), 5, 0, 5, 0},
        PlanRow{"VlanOverABridgeAsksTheBridgeTagged", linkOf(8, "vlan", 5, 20), linkOf(5, "bridge"),
                5, 20, 5, 0},
        PlanRow{"VlanOverAFilteringBridgeAsksInItsVlan", linkOf(8, "vlan", 5, 20),
                linkOf(5, "bridge", 0, 0, true), 5, 20, 5, 20}),
    erspan_test::RowName());

}  // namespace
