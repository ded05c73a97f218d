// SPDX-License-Identifier: Apache-2.0
// The out port behind a bridge: the bridge port whose forwarding entry the
// neighbour's MAC taught, for an L3 interface on the bridge itself and for
// a VLAN interface over it (tag = VLAN id, VSI = VLAN id).
//
//   switch: br0 { s1, s2 }          router: h1 (no address), h2 (gateway)
//
// The switch's ARP request floods out of both ports; only h2 answers, so
// the bridge learns the gateway's MAC on s2.
#include <gtest/gtest.h>

#include "erspan_linux/kernel_l3.h"
#include "sim/addr.h"
#include "sim/codes.h"
#include "two_gateways.h"

namespace {

using netns_lab::NetnsLab;

constexpr auto kKernelSettles = std::chrono::seconds(5);

bool makeBridge(NetnsLab& lab)
{
    return lab.sw("link add br0 type bridge") && lab.veth("s1", "h1") && lab.veth("s2", "h2") &&
           lab.sw("link set s1 master br0") && lab.sw("link set s2 master br0") &&
           lab.sw("link set br0 up");
}

// The ARP exchange the platform starts on a miss, until the neighbour binds.
bool learnThroughBridge(erspan_linux::KernelL3& l3, ArpEntry& entry)
{
    l3.learnArp(entry);
    return netns_lab::waitFor([&] { return l3.bindArp(entry) == sim::code::kOk; }, kKernelSettles);
}

TEST(KernelBridge, OutPortIsTheBridgePortThatLearntTheNeighboursMac)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(makeBridge(lab));
    ASSERT_TRUE(lab.sw("addr add 10.5.0.2/24 dev br0"));
    ASSERT_TRUE(lab.rt("addr add 10.5.0.1/24 dev h2"));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    ArpEntry entry{};
    entry.ifIndex = lab.ifIndex("br0");
    entry.ipAddr[0] = sim::ipv4("10.5.0.1");
    ASSERT_TRUE(learnThroughBridge(*l3, entry)) << l3->failure();
    EXPECT_EQ(sim::formatMac(entry.mac), lab.routerMac("h2"));
    EXPECT_EQ(entry.outIfIndex, lab.ifIndex("s2"));
    EXPECT_EQ(entry.tag, 0u);
    uint32_t vsi = 0;
    ASSERT_EQ(l3->vsiOf(entry.ifIndex, &vsi), sim::code::kOk);
    EXPECT_EQ(vsi, erspan_linux::kVsiBase + entry.ifIndex) << "a bridge is no VLAN interface";
}

TEST(KernelBridge, NeighbourWhoseMacNoPortHasLearntIsNotYetUsable)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(makeBridge(lab));
    ASSERT_TRUE(lab.sw("addr add 10.5.0.2/24 dev br0"));
    // A neighbour entry written by hand: the bridge has never seen its MAC.
    ASSERT_TRUE(lab.sw("neigh replace 10.5.0.9 dev br0 lladdr 02:00:00:00:05:09 nud permanent"));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    ArpEntry entry{};
    entry.ifIndex = lab.ifIndex("br0");
    entry.ipAddr[0] = sim::ipv4("10.5.0.9");
    EXPECT_EQ(l3->bindArp(entry), sim::code::kNoNeighbour) << "no port to send it out of";
    EXPECT_EQ(l3->failure(), "");
}

TEST(KernelBridge, VlanInterfaceOverABridgeLeavesByTheBridgePortTagged)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(makeBridge(lab));
    const netns_lab::Output vlan = lab.swOut("link add link br0 name br0.10 type vlan id 10");
    if (vlan.status != 0) {
        GTEST_SKIP() << "this kernel has no vlan link type (802.1Q): " << vlan.text;
    }
    ASSERT_TRUE(lab.sw("link set br0.10 up"));
    ASSERT_TRUE(lab.sw("addr add 10.6.0.2/24 dev br0.10"));
    ASSERT_TRUE(lab.rt("link add link h2 name h2.10 type vlan id 10"));
    ASSERT_TRUE(lab.rt("link set h2.10 up"));
    ASSERT_TRUE(lab.rt("addr add 10.6.0.1/24 dev h2.10"));
    auto l3 = netns_lab::openKernel(lab);
    ASSERT_NE(l3, nullptr);
    ArpEntry entry{};
    entry.ifIndex = lab.ifIndex("br0.10");
    entry.ipAddr[0] = sim::ipv4("10.6.0.1");
    ASSERT_TRUE(learnThroughBridge(*l3, entry)) << l3->failure();
    EXPECT_EQ(entry.outIfIndex, lab.ifIndex("s2"));
    EXPECT_EQ(entry.tag, 10u);
    uint32_t vsi = 0;
    ASSERT_EQ(l3->vsiOf(entry.ifIndex, &vsi), sim::code::kOk);
    EXPECT_EQ(vsi, 10u);
}

}  // namespace
