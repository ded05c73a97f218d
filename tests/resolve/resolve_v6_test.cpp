// SPDX-License-Identifier: Apache-2.0
// What only the IPv6 (ND) resolution does, against the simulated L3 service:
// key form against network order, direct routes, the ND-miss requests and
// the kinds that never miss, no link check, the conversion and the setters.
// The shape both families share is in resolve_shape_test.cpp.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "erspan_test.h"
#include "resolve_support.h"

namespace {

using erspan_test::BytesOf;
using erspan_test::ErspanTest;
using erspan_test::V6Config;
using resolve_test::FailureCase;
using resolve_test::l3;
using resolve_test::PatternRecord;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using resolve_test::kObIndex;
using resolve_test::kVrf;
// Lies inside the /48 that Route installs, so a lookup of this destination finds whatever next
// hops the test has put there.
constexpr const char* kDip = "2001:db8:9::9";

// ServiceNames keeps only these names from the journal. MIRR_L3_StopArpMiss, MIRR_L3_BindArp and
// MIRR_IFM_IsIfIndexLinkUp are listed although no expected sequence here contains them: a call to
// one would then appear as an extra name and fail the match. Dropping them from the list would
// hide such a call.
const std::vector<std::string> kResolutionServices{"ZALD_MemAlloc_F",
                                                   "MIRR_L3_GetAllNhpItemV6",
                                                   "MIRR_IFM_IsIfIndexSupportByErspan",
                                                   "MIRR_L3_StopArpMiss",
                                                   "MIRR_L3_BindArp",
                                                   "MIRR_L3_GetNdByKey",
                                                   "MIRR_IFM_IsIfIndexLinkUp",
                                                   "MIRR_L3_GetVsiIndex",
                                                   "MIRR_L3_TriggerNdMiss",
                                                   "ZALD_MemFree_F"};

// Takes a reference to exactly four words, because C arrays do not compare by value in EXPECT_EQ.
// The words keep their byte order, so a comparison with an Ipv6Key also checks that the address is
// in key form.
std::array<uint32_t, 4> Words(const uint32_t (&words)[4])
{
    return {words[0], words[1], words[2], words[3]};
}

// This log line and the debug print below are expected as a pair, log first, when no next hop is
// accepted. A miss on one candidate followed by success on another must give neither.
const char* const kNotResolvedLog =
    "DiagLog(1) [MIRR] Erspan mirror get V6 out port., expRet=0,Line=#!(ERSPAN)";
const char* const kNotResolvedPrint =
    "PrintDbg(4) [MIRR] Erspan mirror get V6 out port., expRet=0,Line=#!(ERSPAN)";

// A test changes the simulated L3 state or cfg_, calls Resolve once, and then reads the result
// from the record and from the calls and reports journalled since the mark that Resolve sets.
class ResolveV6Test : public resolve_test::ResolveFixture {
protected:
    // Two L3 interfaces with their VSIs, two next hops with usable ND
    // entries, and a route to 2001:db8:9::/48 through the first of them.
    void SetUp() override
    {
        // The qualified call goes straight to ErspanTest, so a SetUp declared in ResolveFixture
        // would not run for these tests.
        ErspanTest::SetUp();
        // The VSIs differ, so rec.vsiIndex alone tells which interface won: 500 for interface 10,
        // 600 for interface 20.
        l3().addInterface(10, 500);
        l3().addInterface(20, 600);
        // The two entries differ in everything but the usable flag, so a filled record shows which
        // one it came from: out interface 3 for fe80::1, 4 for fe80::2.
        l3().setNd(kVrf, 10, sim::ipv6Key("fe80::1"),
                   {sim::mac("00:11:22:33:44:55"), sim::kNdUsable, 3, 0xBEEF, 0xCAFEF00D});
        l3().setNd(kVrf, 20, sim::ipv6Key("fe80::2"),
                   {sim::mac("00:aa:bb:cc:dd:ee"), sim::kNdUsable, 4, 0x0102, 0x55});
        // The entry for fe80::2 exists from the start but is out of reach until a test routes
        // through it as well.
        Route({{sim::ipv6Key("fe80::1"), 10}});
        // Router id 3 and VRF 4 are what each ND-miss request has to carry later on.
        cfg_ = V6Config(kObIndex, kDip, 3, 4);
    }

    // Tests call this again for the same prefix and count on the new hops standing in place of the
    // ones from SetUp. If fe80::1 stayed on the route, the test that expects result 1 and two
    // misses would resolve through it and get 0.
    static void Route(std::vector<sim::NextHop6> hops, uint32_t flags = 0)
    {
        l3().addRoute6(kVrf, "2001:db8:9::/48", std::move(hops), flags);
    }

    // A fresh record of the configuration, the destination in network order.
    MirrorArp FreshRecord() const
    {
        // All other fields start at zero, so a later check for zero, as on nhIpV4 or isEcmp, means
        // the resolution did not put another value there. PatternRecord serves the tests that must
        // notice any write at all.
        MirrorArp rec{};
        rec.obIndex = kObIndex;
        rec.ipType = ERSPAN_IP_TYPE_V6;
        std::memcpy(rec.dipV6, cfg_.dipV6, sizeof rec.dipV6);
        return rec;
    }

    // Returns the library's result: 0 when a next hop was accepted and the record filled, 1 when
    // none was and the record is left as it was.
    uint32_t Resolve(MirrorArp& rec)
    {
        // The mark has to precede the call, since the journal queries start from it; set
        // afterwards it would cut off the very calls under test.
        MarkBeforeResolving();
        return ERSPAN_GetOutPortV6(&rec, &cfg_);
    }

    std::vector<std::string> ServiceNames() const
    {
        // Starts at journalMark_ and keeps the journal's order, so the expected lists state the
        // sequence of services and not just the set.
        return journal().names(sim::JournalQuery{kResolutionServices, {}, {}, journalMark_});
    }
};

// ---- direct routes ----

TEST_F(ResolveV6Test, DirectRouteUsesTheDestinationInKeyFormForLookupMissAndRecord)
{
    // First hop: no ND entry for the destination behind 20 -> a miss for the
    // destination; second: invalid item, still tried on a direct route.
    const sim::Ipv6Key dipKey = sim::ipv6Key(kDip);
    // On a direct route the neighbour looked up is the destination itself, so the usable entry is
    // stored under the destination's key, and behind interface 10 only.
    l3().setNd(kVrf, 10, dipKey, {sim::mac("00:00:00:00:09:09"), sim::kNdUsable, 3, 0, 0});
    Route({{sim::ipv6Key("fe80::2"), 20}, {sim::ipv6Key("fe80::1"), 10, 0}}, sim::kRouteDirect);
    MirrorArp rec = FreshRecord();

    ASSERT_EQ(Resolve(rec), 0u);

    const std::vector<sim::Call> lookups = Calls("MIRR_L3_GetNdByKey");
    ASSERT_EQ(lookups.size(), 2u);
    // Had the next hop's own address been used, the first lookup would carry fe80::2 and the
    // second fe80::1.
    EXPECT_EQ(Words(lookups[0].inAs<ArpEntry>().ipAddr), dipKey);
    EXPECT_EQ(Words(lookups[1].inAs<ArpEntry>().ipAddr), dipKey);
    // One request only: the lookup behind 20 finds nothing, while the one behind 10 finds the
    // entry stored above.
    ASSERT_EQ(Calls("MIRR_L3_TriggerNdMiss").size(), 1u);
    const NdMissData miss = Calls("MIRR_L3_TriggerNdMiss")[0].inAs<NdMissData>();
    EXPECT_EQ(Words(miss.ipAddr), dipKey);
    EXPECT_EQ(miss.ifIndex, 20u);

    // The record holds the same address in two forms: nhIpV6 as host-order words, dipV6 as
    // network-order bytes. On a little-endian host the two differ, so neither may be copied over
    // the other without a conversion.
    EXPECT_EQ(Words(rec.nhIpV6), dipKey);
    EXPECT_EQ(0, std::memcmp(rec.dipV6, sim::ipv6(kDip).data(), 16))
        << "the destination stays in network order";
    EXPECT_EQ(rec.isDirect, 1u);
    EXPECT_EQ(rec.nhIpV4, 0u);
    EXPECT_EQ(rec.nhIfIndex, 10u);
}

// ---- failures of the ND checks: result 1, record untouched ----

class ResolveV6FailureTest : public resolve_test::FailureTest<ResolveV6Test> {};

TEST_P(ResolveV6FailureTest, ReturnsOneAndLeavesTheRecordAsItWas)
{
    ExpectTheCaseFails();
}

// A row gives the test name, the change made to the L3 state or configuration, the services
// expected in order, and the reports. In the first row ndFlags 0xFE has each bit but the lowest
// set, and the entry still counts as not usable; it relies on the entry from SetUp, since the
// result of nd() is dereferenced.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveV6FailureTest,
    ::testing::Values(
        FailureCase{
            "NdEntryNotUsable",
            [](PortObserveCfg&) { l3().nd(kVrf, 10, sim::ipv6Key("fe80::1"))->ndFlags = 0xFE; },
            {"ZALD_MemAlloc_F", "MIRR_L3_GetAllNhpItemV6", "MIRR_IFM_IsIfIndexSupportByErspan",
             "MIRR_L3_GetNdByKey", "MIRR_L3_TriggerNdMiss", "ZALD_MemFree_F"},
            {kNotResolvedLog, kNotResolvedPrint}},
        FailureCase{
            "NoNdEntryForAKindThatNeverMisses",
            [](PortObserveCfg&) {
                // The entry must go as well as the kind change: with it in place the next hop
                // would resolve. The hop's last two values are valid 1 and kind 11, and for that
                // kind MIRR_L3_TriggerNdMiss is missing from the expected calls.
                l3().removeNd(kVrf, 10, sim::ipv6Key("fe80::1"));
                l3().addRoute6(kVrf, "2001:db8:9::/48", {{sim::ipv6Key("fe80::1"), 10, 1, 11}});
            },
            {"ZALD_MemAlloc_F", "MIRR_L3_GetAllNhpItemV6", "MIRR_IFM_IsIfIndexSupportByErspan",
             "MIRR_L3_GetNdByKey", "ZALD_MemFree_F"},
            {kNotResolvedLog, kNotResolvedPrint}}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

// ---- candidates and ND-miss requests ----

TEST_F(ResolveV6Test, UnusableNdEntryRequestsAMissAndTheNextCandidateWins)
{
    // The entry is still found, but without the usable flag it is treated like an absent one: a
    // miss is requested and the search goes on.
    l3().nd(kVrf, 10, sim::ipv6Key("fe80::1"))->ndFlags = 0;
    Route({{sim::ipv6Key("fe80::1"), 10}, {sim::ipv6Key("fe80::2"), 20}});
    MirrorArp rec = FreshRecord();

    ASSERT_EQ(Resolve(rec), 0u);

    // The first candidate ends with its miss request and the second starts again at the interface
    // check. The VSI is asked for the winner only, and the memory taken before the route lookup is
    // given back last.
    EXPECT_THAT(ServiceNames(),
                ElementsAre("ZALD_MemAlloc_F", "MIRR_L3_GetAllNhpItemV6",
                            "MIRR_IFM_IsIfIndexSupportByErspan", "MIRR_L3_GetNdByKey",
                            "MIRR_L3_TriggerNdMiss", "MIRR_IFM_IsIfIndexSupportByErspan",
                            "MIRR_L3_GetNdByKey", "MIRR_L3_GetVsiIndex", "ZALD_MemFree_F"));
    const NdMissData miss = Calls("MIRR_L3_TriggerNdMiss").at(0).inAs<NdMissData>();
    EXPECT_EQ(Words(miss.ipAddr), sim::ipv6Key("fe80::1"));
    EXPECT_EQ(miss.ifIndex, 10u);
    EXPECT_EQ(Words(rec.nhIpV6), sim::ipv6Key("fe80::2"));
    EXPECT_EQ(rec.outIfIndex, 4u);
    EXPECT_EQ(rec.vsiIndex, 600u);
    EXPECT_THAT(ReportTexts(), IsEmpty());
}

TEST_F(ResolveV6Test, EachCandidateWithoutNdEntryGetsItsOwnMissRequest)
{
    // Neither address has an ND entry, so both candidates miss and nothing is left to accept.
    Route({{sim::ipv6Key("fe80::6"), 10}, {sim::ipv6Key("fe80::7"), 20}});
    MirrorArp rec = PatternRecord();

    ASSERT_EQ(Resolve(rec), 1u);

    const std::vector<sim::Call> misses = Calls("MIRR_L3_TriggerNdMiss");
    ASSERT_EQ(misses.size(), 2u);
    const struct {
        const char* ip;
        uint32_t ifIndex;
    } expected[] = {{"fe80::6", 10}, {"fe80::7", 20}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].ip);
        // Starting from zeroes makes the byte comparison cover the whole argument: what lies
        // outside the four fields has to be zero too.
        NdMissData request{};
        request.vrId = 3;
        request.vrfIndex = 4;
        const sim::Ipv6Key ip = sim::ipv6Key(expected[i].ip);
        std::copy(ip.begin(), ip.end(), request.ipAddr);
        request.ifIndex = expected[i].ifIndex;
        EXPECT_EQ(misses[i].in.at(0), BytesOf(request)) << "only the four fields are written";
        EXPECT_EQ(misses[i].values.back(), 0u) << "the second argument is 0";
    }
    EXPECT_THAT(ReportTexts(), ElementsAre(kNotResolvedLog, kNotResolvedPrint));
    // Compares every byte with a second copy of the pattern, so even a partial write by a rejected
    // candidate is caught.
    EXPECT_EQ(BytesOf(rec), BytesOf(PatternRecord()));
}

TEST_F(ResolveV6Test, KindThatNeverMissesIsSkippedSilently)
{
    // fe80::6 has no entry, which would normally request a miss; kind 11 suppresses it, and
    // fe80::2 is taken next.
    Route({{sim::ipv6Key("fe80::6"), 10, 1, 11}, {sim::ipv6Key("fe80::2"), 20}});
    MirrorArp rec = FreshRecord();

    ASSERT_EQ(Resolve(rec), 0u);

    EXPECT_THAT(Calls("MIRR_L3_TriggerNdMiss"), IsEmpty());
    EXPECT_THAT(ReportTexts(), IsEmpty());
    EXPECT_EQ(Words(rec.nhIpV6), sim::ipv6Key("fe80::2"));
}

TEST_F(ResolveV6Test, EntryOnAnotherPortThanTheRequiredOneIsSkippedWithoutMiss)
{
    Route({{sim::ipv6Key("fe80::1"), 10}, {sim::ipv6Key("fe80::2"), 20}});
    // The entry of fe80::1 is usable but leads to port 3, so requiring port 4 rules it out and
    // leaves fe80::2. No miss follows, because the neighbour is known.
    cfg_.outIfIndex = 4;
    cfg_.ecmpMark = 1;
    MirrorArp rec = FreshRecord();

    ASSERT_EQ(Resolve(rec), 0u);

    EXPECT_THAT(Calls("MIRR_L3_TriggerNdMiss"), IsEmpty());
    // A single VSI query, for interface 20, shows that the port is compared before the VSI is
    // asked. isEcmp stays 0 here although the route has two next hops and ecmpMark is set.
    ASSERT_EQ(Calls("MIRR_L3_GetVsiIndex").size(), 1u);
    EXPECT_EQ(Calls("MIRR_L3_GetVsiIndex")[0].values.at(0), 20u);
    EXPECT_EQ(rec.outIfIndex, 4u);
    EXPECT_EQ(rec.isEcmp, 0u);
    EXPECT_THAT(ReportTexts(), IsEmpty());
}

TEST_F(ResolveV6Test, UsableEntryOnADownPortIsAccepted)
{
    // Port 3 is the one the entry of fe80::1 leads to. It is down, yet the next hop is accepted,
    // and the link state is not even queried.
    l3().addPort(3, false);
    MirrorArp rec = FreshRecord();

    ASSERT_EQ(Resolve(rec), 0u);

    EXPECT_EQ(rec.outIfIndex, 3u);
    EXPECT_THAT(Calls("MIRR_IFM_IsIfIndexLinkUp"), IsEmpty());
    EXPECT_THAT(Calls("MIRR_L3_StopArpMiss"), IsEmpty());
}

TEST_F(ResolveV6Test, SecondLookupReceivesWhatTheFirstLookupLeftInTheEntry)
{
    // Without the usable flag this entry is rejected, but its port 5 and flags 0x80 have by then
    // been written to the lookup buffer.
    l3().setNd(kVrf, 10, sim::ipv6Key("fe80::1"),
               {sim::mac("00:00:00:00:00:05"), 0x80, 5, 0x1234, 0x9999});
    Route({{sim::ipv6Key("fe80::1"), 10}, {sim::ipv6Key("fe80::7"), 20}});
    MirrorArp rec = FreshRecord();

    ASSERT_EQ(Resolve(rec), 1u);

    const std::vector<sim::Call> lookups = Calls("MIRR_L3_GetNdByKey");
    ASSERT_EQ(lookups.size(), 2u);
    // The expected input of the second lookup is the output of the first with only address and
    // interface replaced. The buffer is thus reused between candidates without being cleared, and
    // fields other than the key carry stale values into the next call.
    ArpEntry expected = lookups[0].outAs<ArpEntry>();
    const sim::Ipv6Key second = sim::ipv6Key("fe80::7");
    std::copy(second.begin(), second.end(), expected.ipAddr);
    expected.ifIndex = 20;
    EXPECT_EQ(lookups[1].in.at(0), BytesOf(expected));
    EXPECT_EQ(lookups[1].inAs<ArpEntry>().ndFlags, 0x80u);
    EXPECT_EQ(lookups[1].inAs<ArpEntry>().outIfIndex, 5u);
}

// ---- the conversion and the setters on their own ----

TEST(Ipv6Conversion, ConvertsEachWordToHostOrderAndTwiceRestores)
{
    const sim::Ipv6Net net = sim::ipv6("2001:db8:102:304:506:708:90a:b0c");
    uint32_t words[4];
    // Copies the bytes as they lie in memory: on a little-endian host words[0] reads 0xb80d0120
    // here and 0x20010db8 after the conversion.
    std::memcpy(words, net.data(), sizeof words);

    ERSPAN_Ipv6AddressNtohl(words);
    EXPECT_EQ(Words(words),
              (std::array<uint32_t, 4>{0x20010db8u, 0x01020304u, 0x05060708u, 0x090a0b0cu}));

    // The conversion undoes itself, so an address converted twice by mistake is back in network
    // order and no longer matches a key.
    ERSPAN_Ipv6AddressNtohl(words);
    EXPECT_EQ(0, std::memcmp(words, net.data(), sizeof words));
}

TEST(NdSetters, EntryKeyCopiesTheDestinationInNetworkOrderAndNothingElse)
{
    // Both ids have their top bit set to expose a sign extension: 0xFFFF has to arrive as
    // 0x0000FFFF, not as 0xFFFFFFFF.
    PortObserveCfg cfg = V6Config(7, kDip, 0xFFFF, 0x80000001u);
    ArpEntry entry;
    // The fill value makes each byte the setter does not own visible. The interface, for one, must
    // keep it, so the caller has to set that field itself.
    std::memset(&entry, 0x5A, sizeof entry);
    ArpEntry expected = entry;
    expected.family = 1;
    expected.vrId = 0x0000FFFFu;
    expected.vrfIndex = 0x80000001u;
    // Still network order at this point, while the direct-route test sees key form in the lookup;
    // the conversion therefore belongs between this setter and the lookup.
    std::memcpy(expected.ipAddr, cfg.dipV6, 16);

    ERSPAN_SetNdEntryKey(&cfg, &entry);

    EXPECT_EQ(BytesOf(entry), BytesOf(expected));
}

TEST(NdSetters, MissDataWritesRouterIdsAddressAndInterfaceOnly)
{
    PortObserveCfg cfg = V6Config(7, kDip, 0xFFFF, 0x80000001u);
    // Given as plain words and expected back unchanged: this setter does not convert, so its
    // caller passes the address already in key form.
    const uint32_t address[4] = {0x01020304u, 0x05060708u, 0x090a0b0cu, 0x0d0e0f10u};
    NdMissData data;
    std::memset(&data, 0x5A, sizeof data);
    NdMissData expected = data;
    expected.vrId = 0x0000FFFFu;
    expected.vrfIndex = 0x80000001u;
    std::memcpy(expected.ipAddr, address, sizeof address);
    expected.ifIndex = 42;

    ERSPAN_SetNdMissData(&cfg, address, 42, &data);

    EXPECT_EQ(BytesOf(data), BytesOf(expected));
}

TEST(NdSetters, MirrorArpDataCopiesTheCopyTableAndLeavesNhIpV4)
{
    ArpEntry entry;
    std::memset(&entry, 0x3C, sizeof entry);
    entry.outIfIndex = 41;
    entry.attr = 0x01020304;
    // The top bit of the 16-bit value is set, so the wider nhTag shows that it is filled up with
    // zeroes: 0x00008001.
    entry.tag = 0x8001;
    entry.ifIndex = 10;
    const sim::Ipv6Key ip = sim::ipv6Key("fe80::1:2");
    std::copy(ip.begin(), ip.end(), entry.ipAddr);
    const sim::Mac mac = sim::mac("02:03:04:05:06:07");
    std::memcpy(entry.mac, mac.data(), mac.size());
    MirrorArp rec = PatternRecord();
    // Both records start from the same pattern, so whatever is not assigned below, nhIpV4 among
    // it, has to come through unchanged.
    MirrorArp expected = PatternRecord();
    expected.vsiIndex = 900;
    expected.outIfIndex = 41;
    expected.nhAttr = 0x01020304;
    expected.nhTag = 0x00008001;
    expected.nhIfIndex = 10;
    std::copy(ip.begin(), ip.end(), expected.nhIpV6);
    std::memcpy(expected.nhMac, mac.data(), mac.size());

    ERSPAN_SetMirrorArpDataByNd(&entry, 900, &rec);

    EXPECT_EQ(BytesOf(rec), BytesOf(expected));
}

}  // namespace
