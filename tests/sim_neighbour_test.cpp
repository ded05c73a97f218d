// SPDX-License-Identifier: Apache-2.0
// Neighbour tables of the simulated L3 service: look-up by (VRF, L3
// interface, address), and learning from a host after a miss, deferred until
// the mirror core pumps.
#include <gtest/gtest.h>

#include <cstring>

#include "mirr_l3.h"
#include "sim/sim.h"

namespace {

// Looks up ARP and ND neighbours through the MIRR_L3 entry points, where one ArpEntry carries the
// key in and the result out. The fixture resets the chassis and plants a single ARP neighbour on
// interface 10. Learning takes three steps in order: a host is added, a miss for its address is
// reported, and chassis().pump() runs, after which the same look-up succeeds.
constexpr sim::Vrf kVrf{3, 4};

sim::L3Service& l3()
{
    return sim::chassis().board(sim::kMainBoard).l3();
}

// Only the first word of ipAddr is set and the others keep the fill, so an ARP look-up has to go
// by that word alone.
ArpEntry arpEntry(uint32_t vrfIndex, uint32_t ifIndex, const char* ip)
{
    ArpEntry entry;
    std::memset(&entry, 0x5A, sizeof entry);  // bytes the service must leave alone
    entry.family = 0;
    entry.vrId = 3;
    entry.vrfIndex = vrfIndex;
    entry.ifIndex = ifIndex;
    entry.ipAddr[0] = sim::ipv4(ip);
    return entry;
}

// Unlike arpEntry this starts from zero, and all words of the address form the key.
ArpEntry ndEntry(uint32_t ifIndex, const char* ip)
{
    ArpEntry entry{};
    entry.family = 1;
    entry.vrId = 3;
    entry.vrfIndex = 4;
    entry.ifIndex = ifIndex;
    const sim::Ipv6Key key = sim::ipv6Key(ip);
    std::copy(key.begin(), key.end(), entry.ipAddr);
    return entry;
}

class SimNeighbourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        l3().setArp(kVrf, 10, sim::ipv4("10.1.0.1"),
                    {sim::mac("00:11:22:33:44:55"), sim::kArpTypeFake, 3, 0x1234, 0xBEEF});
    }
};

TEST_F(SimNeighbourTest, BindArpFillsOnlyTheResultFields)
{
    ArpEntry entry = arpEntry(4, 10, "10.1.0.1");
    ASSERT_EQ(MIRR_L3_BindArp(&entry), 0u);
    EXPECT_EQ(sim::formatMac(entry.mac), "00:11:22:33:44:55");
    EXPECT_EQ(entry.arpType, sim::kArpTypeFake);
    EXPECT_EQ(entry.outIfIndex, 3u);
    EXPECT_EQ(entry.tag, 0x1234u);
    EXPECT_EQ(entry.attr, 0xBEEFu);
    // An ARP hit leaves ndFlags alone, as it does the reserved byte: both still hold the fill.
    EXPECT_EQ(entry.reserved39, 0x5A);
    EXPECT_EQ(entry.ndFlags, 0x5A);
}

struct MissCase {
    const char* name;
    uint32_t vrfIndex;
    uint32_t ifIndex;
    const char* ip;
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const MissCase& row, std::ostream* os)
{
    *os << row.name;
}

class SimNeighbourMissTest : public SimNeighbourTest,
                             public ::testing::WithParamInterface<MissCase> {};

TEST_P(SimNeighbourMissTest, AnswersNoNeighbourAndWritesNothing)
{
    const MissCase& c = GetParam();
    ArpEntry entry = arpEntry(c.vrfIndex, c.ifIndex, c.ip);
    // The 0x5A fill makes even a result field cleared to zero show up as a difference.
    const ArpEntry before = entry;
    EXPECT_EQ(MIRR_L3_BindArp(&entry), sim::code::kNoNeighbour);
    EXPECT_EQ(std::memcmp(&entry, &before, sizeof entry), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, SimNeighbourMissTest,
                         ::testing::Values(MissCase{"OtherVrf", 5, 10, "10.1.0.1"},
                                           MissCase{"OtherInterface", 4, 11, "10.1.0.1"},
                                           MissCase{"OtherAddress", 4, 10, "10.1.0.2"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SimNeighbourTest, NdLookupByKeyForm)
{
    l3().setNd(kVrf, 20, sim::ipv6Key("fe80::7"), {sim::mac("02:00:00:00:00:07"), 0, 8, 1, 2});
    ArpEntry entry = ndEntry(20, "fe80::7");
    ASSERT_EQ(MIRR_L3_GetNdByKey(&entry), 0u);
    EXPECT_EQ(entry.ndFlags, 0u);
    EXPECT_EQ(entry.outIfIndex, 8u);
    ArpEntry other = ndEntry(20, "fe80::8");
    EXPECT_EQ(MIRR_L3_GetNdByKey(&other), sim::code::kNoNeighbour);
}

TEST_F(SimNeighbourTest, ArpMissIsLearntFromTheHostAfterThePump)
{
    // Adding a host does not create a neighbour entry; it only gives a later miss something to
    // learn from.
    l3().addHost({kVrf, 10, sim::ipv4("10.1.0.9"), {sim::mac("00:00:00:00:00:09"), 0, 4}});
    ArpEntry entry = arpEntry(4, 10, "10.1.0.9");
    ASSERT_EQ(MIRR_L3_SaveArpMissData(7, &entry), 0u);
    // The failed look-up leaves the entry as it was, so the same record serves again after the
    // pump.
    EXPECT_EQ(MIRR_L3_BindArp(&entry), sim::code::kNoNeighbour) << "learnt inside the call";

    sim::chassis().pump();
    ASSERT_EQ(MIRR_L3_BindArp(&entry), 0u);
    EXPECT_EQ(entry.outIfIndex, 4u);
    // The learning arrives as a call journalled under this name, once for the one miss.
    EXPECT_EQ(sim::chassis().journal().count("core.learnArp"), 1u);
}

TEST_F(SimNeighbourTest, StoppedArpMissIsNotLearnt)
{
    l3().addHost({kVrf, 10, sim::ipv4("10.1.0.9"), {sim::mac("00:00:00:00:00:09"), 0, 4}});
    ArpEntry entry = arpEntry(4, 10, "10.1.0.9");
    MIRR_L3_SaveArpMissData(7, &entry);
    // Has to come before the pump, which would otherwise learn the neighbour. The index 7 is the
    // one the miss was saved under.
    MIRR_L3_StopArpMiss(7);
    sim::chassis().pump();
    EXPECT_EQ(MIRR_L3_BindArp(&entry), sim::code::kNoNeighbour);
    // Stopping does not erase the record: arpMisses() still lists the miss after the pump.
    ASSERT_EQ(l3().arpMisses().size(), 1u);
    EXPECT_EQ(l3().arpMisses()[0].obIndex, 7u);
}

TEST_F(SimNeighbourTest, NdMissIsLearntAsAUsableEntry)
{
    // The VRF, interface and address must equal those put into the miss below, or the pump finds
    // no host to learn from.
    l3().addHost6({kVrf, 20, sim::ipv6Key("2001:db8::9"), {sim::mac("02:00:00:00:00:09"), 0, 6}});
    NdMissData miss{};
    miss.vrId = 3;
    miss.vrfIndex = 4;
    miss.ifIndex = 20;
    const sim::Ipv6Key ip = sim::ipv6Key("2001:db8::9");
    std::copy(ip.begin(), ip.end(), miss.ipAddr);
    ASSERT_EQ(MIRR_L3_TriggerNdMiss(&miss, 0), 0u);
    sim::chassis().pump();

    ArpEntry entry = ndEntry(20, "2001:db8::9");
    ASSERT_EQ(MIRR_L3_GetNdByKey(&entry), 0u);
    // Masked, so other flag bits do not matter. ndEntry starts with zero flags, so the usable bit
    // can only come from the look-up.
    EXPECT_EQ(entry.ndFlags & sim::kNdUsable, sim::kNdUsable);
    EXPECT_EQ(entry.outIfIndex, 6u);
}

}  // namespace
