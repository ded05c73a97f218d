// SPDX-License-Identifier: Apache-2.0
// What only the IPv4 (ARP) resolution does, against the simulated L3 service:
// the arguments of its ARP calls, fake entries and the link check, the miss
// handed over on a failed bind, the report shapes, the route flags and the
// setters. The shape both families share is in resolve_shape_test.cpp.
#include <cstring>
#include <string>
#include <vector>

#include "erspan_test.h"
#include "resolve_support.h"

namespace {

using erspan_test::BytesOf;
using erspan_test::ErspanTest;
using erspan_test::V4Config;
using resolve_test::FailureCase;
using resolve_test::l3;
using resolve_test::PatternRecord;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using resolve_test::kObIndex;
using resolve_test::kVrf;

// The services of one resolution; the reports are journaled too but are
// looked at on their own.
const std::vector<std::string> kResolutionServices{
    "ZALD_MemAlloc_F",          "MIRR_L3_GetAllNhpItem", "MIRR_IFM_IsIfIndexSupportByErspan",
    "MIRR_L3_StopArpMiss",      "MIRR_L3_BindArp",       "MIRR_L3_SaveArpMissData",
    "MIRR_IFM_IsIfIndexLinkUp", "MIRR_L3_GetVsiIndex",   "ZALD_MemFree_F"};

class ResolveV4Test : public resolve_test::ResolveFixture {
protected:
    // Two L3 interfaces with their VSIs, two ports up, two next hops with ARP
    // entries, and a route to 10.9.0.0/16 through the first of them.
    void SetUp() override
    {
        ErspanTest::SetUp();
        l3().addInterface(10, 500);
        l3().addInterface(20, 600);
        l3().addPort(3);
        l3().addPort(4);
        l3().setArp(kVrf, 10, sim::ipv4("10.1.0.1"),
                    {sim::mac("00:11:22:33:44:55"), 0, 3, 0xBEEF, 0xCAFEF00D});
        l3().setArp(kVrf, 20, sim::ipv4("10.2.0.1"),
                    {sim::mac("00:aa:bb:cc:dd:ee"), 0, 4, 0x0102, 0x55});
        Route({{sim::ipv4("10.1.0.1"), 10}});
        cfg_ = V4Config(kObIndex, "10.9.0.9", 3, 4);
    }

    static void Route(std::vector<sim::NextHop4> hops, uint32_t flags = 0)
    {
        l3().addRoute(kVrf, "10.9.0.0/16", std::move(hops), flags);
    }

    // Resolves rec against cfg_, marking the journal and the reports first.
    uint32_t Resolve(MirrorArp& rec)
    {
        MarkBeforeResolving();
        return ERSPAN_GetOutPort(&rec, &cfg_);
    }

    std::vector<std::string> ServiceNames() const
    {
        return journal().names(sim::JournalQuery{kResolutionServices, {}, {}, journalMark_});
    }
};

// ---- the ARP calls of a candidate ----

TEST_F(ResolveV4Test, ACandidateStopsTheMissOfItsObserveIndexAndAsksTheLinkOfItsPort)
{
    MirrorArp rec{};
    ASSERT_EQ(Resolve(rec), 0u);

    EXPECT_THAT(Calls("MIRR_L3_StopArpMiss").at(0).values, ElementsAre(kObIndex));
    EXPECT_THAT(Calls("MIRR_IFM_IsIfIndexLinkUp").at(0).values, ElementsAre(3u));
}

// ---- failures of the ARP checks: result 1, record untouched ----

class ResolveV4FailureTest : public resolve_test::FailureTest<ResolveV4Test> {};

TEST_P(ResolveV4FailureTest, ReturnsOneAndLeavesTheRecordAsItWas)
{
    ExpectTheCaseFails();
}

// Both texts are in the form Describe gives: kind, code or level in brackets, then the text with
// its line number masked as #. A search that ends without a candidate sends this pair, the log
// first.
const char* const kNotResolvedLog =
    "DiagLog(1) [MIRR] Erspan mirror get out port., expRet=0,Line=#!(ERSPAN)";
const char* const kNotResolvedPrint =
    "PrintDbg(4) [MIRR] Erspan mirror get out port., expRet=0,Line=#!(ERSPAN)";

INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveV4FailureTest,
    ::testing::Values(
        FailureCase{
            "OnlyAFakeEntry",
            [](PortObserveCfg&) {
                l3().arp(kVrf, 10, sim::ipv4("10.1.0.1"))->arpType = sim::kArpTypeFake;
            },
            {"ZALD_MemAlloc_F", "MIRR_L3_GetAllNhpItem", "MIRR_IFM_IsIfIndexSupportByErspan",
             "MIRR_L3_StopArpMiss", "MIRR_L3_BindArp", "ZALD_MemFree_F"},
            {"PrintDbg(4) [MIRR]Erspan mirror fake arp, vrid:3-vrf:4-ip:0xa090009!"
             "(ERSPAN,#)",
             kNotResolvedLog, kNotResolvedPrint}},
        FailureCase{"PortDown",
                    [](PortObserveCfg&) { l3().setLink(3, false); },
                    {"ZALD_MemAlloc_F", "MIRR_L3_GetAllNhpItem",
                     "MIRR_IFM_IsIfIndexSupportByErspan", "MIRR_L3_StopArpMiss", "MIRR_L3_BindArp",
                     "MIRR_IFM_IsIfIndexLinkUp", "ZALD_MemFree_F"},
                    {"PrintDbg(4) [MIRR]Erspan mirrorid:7, out if:3 not up, dip:0xa090009."
                     "(ERSPAN,#)",
                     kNotResolvedLog, kNotResolvedPrint}}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

// ---- report shapes ----

TEST_F(ResolveV4Test, NoCandidateSendsTheCheckFailureReportWithLabelAndLine)
{
    l3().setLink(3, false);
    MirrorArp rec{};
    ASSERT_EQ(Resolve(rec), 1u);

    const std::vector<sim::Report> all = Reports();
    ASSERT_EQ(all.size(), 3u);  // the "not up" note, then the check failure
    const sim::Report& log = all[1];
    const sim::Report& print = all[2];
    EXPECT_EQ(log.kind, sim::ReportKind::DiagLog);
    EXPECT_EQ(log.codeOrLevel, 1u);
    EXPECT_EQ(log.format, "%s, expRet=%u,Line=%u!(%s)");
    ASSERT_EQ(log.args.size(), 4u);
    EXPECT_EQ(log.args[0], sim::ReportArg(std::string("[MIRR] Erspan mirror get out port.")));
    EXPECT_EQ(log.args[1], sim::ReportArg(uint32_t{0}));
    ASSERT_TRUE(std::holds_alternative<uint32_t>(log.args[2]));
    EXPECT_GT(std::get<uint32_t>(log.args[2]), 0u);
    EXPECT_EQ(log.args[3], sim::ReportArg(std::string("ERSPAN")));

    EXPECT_EQ(print.kind, sim::ReportKind::PrintDbg);
    EXPECT_EQ(print.codeOrLevel, 4u);
    EXPECT_EQ(print.format, log.format);
    EXPECT_EQ(print.args, log.args);
}

TEST_F(ResolveV4Test, NotesCarryTheirArgumentsWithTagAndLine)
{
    // The fake-entry note prints the entry's router ids and the destination.
    l3().arp(kVrf, 10, sim::ipv4("10.1.0.1"))->arpType = sim::kArpTypeFake;
    MirrorArp rec{};
    ASSERT_EQ(Resolve(rec), 1u);

    const sim::Report note = Reports().at(0);
    EXPECT_EQ(note.kind, sim::ReportKind::PrintDbg);
    EXPECT_EQ(note.codeOrLevel, 4u);
    EXPECT_EQ(note.format, "[MIRR]Erspan mirror fake arp, vrid:%u-vrf:%u-ip:%#x!(%s,%d)");
    ASSERT_EQ(note.args.size(), 5u);
    EXPECT_EQ(note.args[0], sim::ReportArg(uint32_t{3}));
    EXPECT_EQ(note.args[1], sim::ReportArg(uint32_t{4}));
    EXPECT_EQ(note.args[2], sim::ReportArg(sim::ipv4("10.9.0.9")));
    EXPECT_EQ(note.args[3], sim::ReportArg(std::string("ERSPAN")));
    ASSERT_TRUE(std::holds_alternative<int32_t>(note.args[4]));
    EXPECT_GT(std::get<int32_t>(note.args[4]), 0);
}

TEST_F(ResolveV4Test, VsiFailureIsAnErrorReportWithTheServiceCode)
{
    sim::chassis().faults().add({"MIRR_L3_GetVsiIndex", 0x77, sim::FaultMode::Once});
    MirrorArp rec{};
    ASSERT_EQ(Resolve(rec), 1u);

    const std::vector<sim::Report> all = Reports();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].kind, sim::ReportKind::DiagLog);
    EXPECT_EQ(all[0].codeOrLevel, 1u);
    EXPECT_EQ(all[0].format, "[MIRR]Get vsi index failed ret %u, ifindex %u(%s,%d)");
    ASSERT_EQ(all[0].args.size(), 4u);
    EXPECT_EQ(all[0].args[0], sim::ReportArg(uint32_t{0x77}));
    EXPECT_EQ(all[0].args[1], sim::ReportArg(uint32_t{10}));
    EXPECT_EQ(all[0].args[2], sim::ReportArg(std::string("ERSPAN")));
    EXPECT_EQ(all[1].kind, sim::ReportKind::PrintDbg);
    EXPECT_EQ(all[1].codeOrLevel, 2u);
    EXPECT_EQ(all[1].format, all[0].format);
    EXPECT_EQ(all[1].args, all[0].args);
}

// ---- candidate checks ----

TEST_F(ResolveV4Test, DownPortIsNotedAndTheNextCandidateWins)
{
    l3().addPort(5, false);
    l3().setArp(kVrf, 10, sim::ipv4("10.5.0.1"), {sim::mac("00:00:00:00:00:05"), 0, 5, 1, 1});
    Route({{sim::ipv4("10.5.0.1"), 10}, {sim::ipv4("10.2.0.1"), 20}});
    cfg_.ecmpMark = 1;
    MirrorArp rec{};

    ASSERT_EQ(Resolve(rec), 0u);

    EXPECT_THAT(
        ServiceNames(),
        ElementsAre("ZALD_MemAlloc_F", "MIRR_L3_GetAllNhpItem", "MIRR_IFM_IsIfIndexSupportByErspan",
                    "MIRR_L3_StopArpMiss", "MIRR_L3_BindArp", "MIRR_IFM_IsIfIndexLinkUp",
                    "MIRR_IFM_IsIfIndexSupportByErspan", "MIRR_L3_StopArpMiss", "MIRR_L3_BindArp",
                    "MIRR_IFM_IsIfIndexLinkUp", "MIRR_L3_GetVsiIndex", "ZALD_MemFree_F"));
    EXPECT_THAT(ReportTexts(),
                ElementsAre("PrintDbg(4) [MIRR]Erspan mirrorid:7, out if:5 not up, "
                            "dip:0xa090009.(ERSPAN,#)",
                            "PrintDbg(4) [MIRR]Erspan mirror for V4 is Ecmp!(ERSPAN,#)"));
    EXPECT_EQ(rec.outIfIndex, 4u);
    EXPECT_EQ(rec.nhIpV4, sim::ipv4("10.2.0.1"));
    EXPECT_EQ(rec.nhIfIndex, 20u);
    EXPECT_EQ(rec.vsiIndex, 600u);
    EXPECT_EQ(sim::formatMac(rec.nhMac), "00:aa:bb:cc:dd:ee");
    EXPECT_EQ(rec.isEcmp, 1u);
}

TEST_F(ResolveV4Test, ChecksRunFakeEntryThenLinkThenRequiredOutInterface)
{
    // 1: fake entry on a down port -> only the fake note, no link question.
    // 2: real entry on a down port that is not the required one -> "not up".
    // 3: up, but not on the required port -> skipped silently, no VSI asked.
    // 4: on the required port -> accepted.
    l3().addPort(5, false);
    l3().setArp(kVrf, 10, sim::ipv4("10.5.0.1"),
                {sim::mac("00:00:00:00:00:01"), sim::kArpTypeFake, 5, 0, 0});
    l3().setArp(kVrf, 10, sim::ipv4("10.5.0.2"), {sim::mac("00:00:00:00:00:02"), 0, 5, 0, 0});
    Route({{sim::ipv4("10.5.0.1"), 10},
           {sim::ipv4("10.5.0.2"), 10},
           {sim::ipv4("10.1.0.1"), 10},
           {sim::ipv4("10.2.0.1"), 20}});
    cfg_.outIfIndex = 4;
    cfg_.ecmpMark = 1;
    MirrorArp rec{};

    ASSERT_EQ(Resolve(rec), 0u);

    EXPECT_THAT(ReportTexts(),
                ElementsAre("PrintDbg(4) [MIRR]Erspan mirror fake arp, vrid:3-vrf:4-ip:0xa090009!"
                            "(ERSPAN,#)",
                            "PrintDbg(4) [MIRR]Erspan mirrorid:7, out if:5 not up, "
                            "dip:0xa090009.(ERSPAN,#)"));
    std::vector<uint64_t> linkAsked;
    for (const sim::Call& call : Calls("MIRR_IFM_IsIfIndexLinkUp")) {
        linkAsked.push_back(call.values.at(0));
    }
    EXPECT_THAT(linkAsked, ElementsAre(5u, 3u, 4u));
    ASSERT_EQ(Calls("MIRR_L3_GetVsiIndex").size(), 1u);
    EXPECT_EQ(Calls("MIRR_L3_GetVsiIndex")[0].values.at(0), 20u);
    EXPECT_EQ(rec.outIfIndex, 4u);
    EXPECT_EQ(rec.nhIpV4, sim::ipv4("10.2.0.1"));
    EXPECT_EQ(rec.isEcmp, 0u) << "a required out interface never sets ECMP";
}

TEST_F(ResolveV4Test, FailedBindHandsEachCandidateToTheArpMissService)
{
    Route({{sim::ipv4("10.6.0.1"), 10}, {sim::ipv4("10.7.0.1"), 20}});
    MirrorArp rec{};

    ASSERT_EQ(Resolve(rec), 1u);

    EXPECT_THAT(
        journal().names({"MIRR_L3_StopArpMiss", "MIRR_L3_BindArp", "MIRR_L3_SaveArpMissData"},
                        journalMark_),
        ElementsAre("MIRR_L3_StopArpMiss", "MIRR_L3_BindArp", "MIRR_L3_SaveArpMissData",
                    "MIRR_L3_StopArpMiss", "MIRR_L3_BindArp", "MIRR_L3_SaveArpMissData"));
    const std::vector<sim::Call> saves = Calls("MIRR_L3_SaveArpMissData");
    ASSERT_EQ(saves.size(), 2u);
    const struct {
        uint32_t ip;
        uint32_t ifIndex;
    } expected[] = {{sim::ipv4("10.6.0.1"), 10}, {sim::ipv4("10.7.0.1"), 20}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(saves[i].values.at(0), kObIndex);
        const ArpEntry entry = saves[i].inAs<ArpEntry>();
        EXPECT_EQ(entry.family, 0u);
        EXPECT_EQ(entry.ipAddr[0], expected[i].ip);
        EXPECT_EQ(entry.ifIndex, expected[i].ifIndex);
        EXPECT_EQ(entry.vrId, 3u);
        EXPECT_EQ(entry.vrfIndex, 4u);
    }
    EXPECT_THAT(ReportTexts(), ElementsAre(kNotResolvedLog, kNotResolvedPrint));
}

TEST_F(ResolveV4Test, SecondBindReceivesWhatTheFirstBindLeftInTheEntry)
{
    // The entry is zero-filled once per search: the second candidate's bind
    // sees its own address and interface, and the first bind's result fields.
    l3().addPort(5, false);
    l3().setArp(kVrf, 10, sim::ipv4("10.5.0.1"),
                {sim::mac("00:00:00:00:00:05"), 1, 5, 0x1234, 0x9999});
    Route({{sim::ipv4("10.5.0.1"), 10}, {sim::ipv4("10.7.0.1"), 20}});
    MirrorArp rec{};

    ASSERT_EQ(Resolve(rec), 1u);

    const std::vector<sim::Call> binds = Calls("MIRR_L3_BindArp");
    ASSERT_EQ(binds.size(), 2u);
    ArpEntry expected = binds[0].outAs<ArpEntry>();
    expected.ipAddr[0] = sim::ipv4("10.7.0.1");
    expected.ifIndex = 20;
    EXPECT_EQ(binds[1].in.at(0), BytesOf(expected));
    const ArpEntry second = binds[1].inAs<ArpEntry>();
    EXPECT_EQ(sim::formatMac(second.mac), "00:00:00:00:00:05");
    EXPECT_EQ(second.arpType, 1u);
    EXPECT_EQ(second.outIfIndex, 5u);
    EXPECT_EQ(second.tag, 0x1234u);
    EXPECT_EQ(second.attr, 0x9999u);
    EXPECT_EQ(Calls("MIRR_L3_SaveArpMissData").at(0).in.at(0), BytesOf(expected));
}

// ---- direct routes and the route flags ----

struct FlagsCase {
    const char* name;
    uint32_t flags;
    // Validity value of the single next hop. On an indirect route 1 is accepted while 0 and 2 are
    // skipped; on a direct route it is not looked at.
    uint32_t valid;
    uint32_t result;
    uint32_t isDirect;
    // Read only when result is 0.
    const char* neighbour;  // the address bound and stored as nhIpV4
};

void PrintTo(const FlagsCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResolveV4FlagsTest : public ResolveV4Test, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(ResolveV4FlagsTest, OnlyTheDirectBitMakesTheDestinationTheNeighbour)
{
    const FlagsCase& c = GetParam();
    l3().setArp(kVrf, 10, sim::ipv4("10.9.0.9"), {sim::mac("00:00:00:00:09:09"), 0, 3, 0, 0});
    Route({{sim::ipv4("10.1.0.1"), 10, c.valid}}, c.flags);
    MirrorArp rec{};
    rec.isDirect = 7;

    ASSERT_EQ(Resolve(rec), c.result);

    if (c.result == 0u) {
        EXPECT_EQ(rec.isDirect, c.isDirect);
        EXPECT_EQ(rec.nhIpV4, sim::ipv4(c.neighbour));
        EXPECT_EQ(Calls("MIRR_L3_BindArp").at(0).inAs<ArpEntry>().ipAddr[0],
                  sim::ipv4(c.neighbour));
    } else {
        EXPECT_EQ(rec.isDirect, 7u);
        EXPECT_TRUE(Calls("MIRR_L3_BindArp").empty());
    }
}

// The direct bit has the value 2, so 0xFFFFFFFD is every bit except it. That row pair shows the
// other bits neither choose the destination as neighbour nor lift the validity check, while
// 0xFFFFFFFF does both.
INSTANTIATE_TEST_SUITE_P(
    Flags, ResolveV4FlagsTest,
    ::testing::Values(FlagsCase{"IndirectValidItem", 0, 1, 0, 0, "10.1.0.1"},
                      FlagsCase{"IndirectValidTwoSkipped", 0, 2, 1, 0, ""},
                      FlagsCase{"DirectInvalidItemStillTried", 2, 0, 0, 1, "10.9.0.9"},
                      FlagsCase{"DirectValidItemBindsDestination", 2, 1, 0, 1, "10.9.0.9"},
                      FlagsCase{"AllBitsButDirectIgnored", 0xFFFFFFFDu, 1, 0, 0, "10.1.0.1"},
                      FlagsCase{"AllBitsButDirectKeepValidCheck", 0xFFFFFFFDu, 0, 1, 0, ""},
                      FlagsCase{"AllBitsAreDirect", 0xFFFFFFFFu, 0, 0, 1, "10.9.0.9"}),
    [](const ::testing::TestParamInfo<FlagsCase>& row) { return row.param.name; });

// ---- the setters on their own ----

TEST(ArpSetters, EntryKeyWritesFamilyAddressAndRouterIdsOnly)
{
    PortObserveCfg cfg = V4Config(7, "10.9.0.9", 0xFFFF, 0x80000001u);
    ArpEntry entry;
    std::memset(&entry, 0x5A, sizeof entry);
    ArpEntry expected = entry;
    expected.family = 0;
    expected.ipAddr[0] = sim::ipv4("10.9.0.9");
    expected.vrId = 0x0000FFFFu;
    expected.vrfIndex = 0x80000001u;

    ERSPAN_SetArpEntryKey(&cfg, &entry);

    EXPECT_EQ(BytesOf(entry), BytesOf(expected));
}

TEST(ArpSetters, MirrorArpDataCopiesTheCopyTableOnly)
{
    ArpEntry entry;
    std::memset(&entry, 0x3C, sizeof entry);
    entry.outIfIndex = 41;
    entry.attr = 0x01020304;
    entry.tag = 0x8001;
    entry.ipAddr[0] = sim::ipv4("10.1.0.1");
    entry.ifIndex = 10;
    const sim::Mac mac = sim::mac("02:03:04:05:06:07");
    std::memcpy(entry.mac, mac.data(), mac.size());
    MirrorArp rec = PatternRecord();
    MirrorArp expected = PatternRecord();
    expected.vsiIndex = 900;
    expected.outIfIndex = 41;
    expected.nhAttr = 0x01020304;
    expected.nhTag = 0x00008001;
    expected.nhIpV4 = sim::ipv4("10.1.0.1");
    expected.nhIfIndex = 10;
    std::memcpy(expected.nhMac, mac.data(), mac.size());

    ERSPAN_SetMirrorArpDataByArp(&entry, 900, &rec);

    EXPECT_EQ(BytesOf(rec), BytesOf(expected));
}

TEST(ArpSetters, ArpMissDataWritesFourWordsAndNothingElse)
{
    ArpMissData data;
    std::memset(&data, 0x77, sizeof data);
    std::vector<uint8_t> expected = BytesOf(data);
    const auto put = [&expected](size_t offset, uint32_t value) {
        std::memcpy(expected.data() + offset, &value, sizeof value);
    };
    put(0, 0x11111111u);
    put(8, 0x22222222u);
    put(24, 0u);
    put(40, 0x33333333u);

    ERSPAN_SetArpMissData(0x11111111u, 0x22222222u, 0x33333333u, &data);

    EXPECT_EQ(BytesOf(data), expected);
}

}  // namespace
