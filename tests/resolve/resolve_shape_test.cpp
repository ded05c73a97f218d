// SPDX-License-Identifier: Apache-2.0
// The shape both next-hop resolutions share, run once for each family: one
// next-hop buffer from the mirror memory around one route lookup, the count
// test, the candidate search with its VSI look-up, the record written on
// success and left alone on failure, the reports, and the ECMP rule. What only
// one family does (ARP binds and fake entries, ND misses and key form) is in
// resolve_v4_test.cpp and resolve_v6_test.cpp.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "erspan_test.h"
#include "resolve_support.h"
#include "zald_mem.h"

namespace {

using erspan_test::BytesOf;
using erspan_test::ErspanTest;
using resolve_test::l3;
using resolve_test::PatternRecord;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using resolve_test::kObIndex;
using resolve_test::kVrf;

using Names = std::vector<std::string>;

// Keeps the order of the parts and any repeated names, since the result is compared with a call
// sequence. An empty part adds nothing.
Names Join(std::initializer_list<Names> parts)
{
    Names out;
    for (const Names& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// ---- the families ----

// A next hop of a route: its address as text, its L3 interface, its valid word.
struct HopText {
    std::string ip;
    uint32_t ifIndex;
    // Only 1 makes a hop usable; the NoValidItem row expects both 0 and 2 to be passed over.
    uint32_t valid = 1;
};

// Everything the typed tests need to know about IPv4, as static members. The tests reach them
// through TypeParam, so Nd has to offer the same names with matching signatures, and a new test
// need goes into both.
struct Arp {
    static constexpr const char* kDip = "10.9.0.9";
    static constexpr const char* kFirstHop = "10.1.0.1";
    static constexpr const char* kSecondHop = "10.2.0.1";
    static constexpr uint32_t kBufferSize = 4096;  // 128 items of 32 bytes
    static constexpr const char* kLookup = "MIRR_L3_GetAllNhpItem";
    static constexpr const char* kNeighbourCall = "MIRR_L3_BindArp";
    static constexpr const char* kMissCall = "MIRR_L3_SaveArpMissData";
    // The calls of a candidate from its neighbour on to its VSI, accepted
    // and refused for want of a neighbour.
    static inline const Names kNeighbourCalls{"MIRR_L3_StopArpMiss", "MIRR_L3_BindArp",
                                              "MIRR_IFM_IsIfIndexLinkUp"};
    // Without an entry the sequence stops at the miss hand-over: no link check and no VSI look-up
    // follow for that candidate.
    static inline const Names kMissCalls{"MIRR_L3_StopArpMiss", "MIRR_L3_BindArp",
                                         "MIRR_L3_SaveArpMissData"};
    static constexpr const char* kNotResolvedLog =
        "DiagLog(1) [MIRR] Erspan mirror get out port., expRet=0,Line=#!(ERSPAN)";
    static constexpr const char* kNotResolvedPrint =
        "PrintDbg(4) [MIRR] Erspan mirror get out port., expRet=0,Line=#!(ERSPAN)";
    static constexpr const char* kUnknownRouteFlag =
        "PrintDbg(4) [MIRR]Erspan mirror unknown routeflag!(ERSPAN,#)";
    static constexpr const char* kEcmpNote =
        "PrintDbg(4) [MIRR]Erspan mirror for V4 is Ecmp!(ERSPAN,#)";

    // The ids 3 and 4 return in ExpectRouteKey and in the expected neighbour entry, so they have
    // to change together.
    static PortObserveCfg Config() { return erspan_test::V4Config(kObIndex, kDip, 3, 4); }
    static void Neighbour(uint32_t ifIndex, const std::string& ip, const char* mac, uint32_t port,
                          uint16_t tag, uint32_t attr)
    {
        l3().setArp(kVrf, ifIndex, sim::ipv4(ip), {sim::mac(mac), 0, port, tag, attr});
    }
    static void RemoveNeighbour(uint32_t ifIndex, const std::string& ip)
    {
        l3().removeArp(kVrf, ifIndex, sim::ipv4(ip));
    }
    // The prefix covers kDip. Tests call this again after SetUp and rely on the new hop list
    // replacing the old one: the ECMP test expects the lookup to return exactly the number of hops
    // it passed.
    static void Route(const std::vector<HopText>& hops, uint32_t flags = 0)
    {
        std::vector<sim::NextHop4> out;
        for (const HopText& h : hops) {
            out.push_back({sim::ipv4(h.ip), h.ifIndex, h.valid});
        }
        l3().addRoute(kVrf, "10.9.0.0/16", std::move(out), flags);
    }
    // The ECMP rows go up to i = 127, which still fits the last octet, and 10.3.0.x never meets
    // kFirstHop or kSecondHop.
    static std::string NumberedHop(uint32_t i) { return "10.3.0." + std::to_string(i); }
    static void DestinationElsewhere(PortObserveCfg& cfg) { cfg.dipV4 = sim::ipv4("192.168.0.1"); }
    // Touches this family's field only; whatever the caller had in the IPv6 words stays and is
    // compared as well.
    static void WriteNeighbourIp(MirrorArp& rec, const std::string& ip)
    {
        rec.nhIpV4 = sim::ipv4(ip);
    }
    // Sets one address word. The other three must already be zero, so callers start from a
    // value-initialised entry.
    static void WriteKeyAddress(ArpEntry& entry, const std::string& ip)
    {
        entry.family = ERSPAN_ARP_FAMILY_ARP;
        entry.ipAddr[0] = sim::ipv4(ip);
    }
    static void ExpectRouteKey(const sim::Call& lookup)
    {
        const RouteKey key = lookup.inAs<RouteKey>();
        EXPECT_EQ(key.vrId, 3u);
        EXPECT_EQ(key.vrfIndex, 4u);
        EXPECT_EQ(key.dipV4, sim::ipv4(kDip));
    }
    static uint32_t Resolve(MirrorArp& rec, const PortObserveCfg& cfg)
    {
        return ERSPAN_GetOutPort(&rec, &cfg);
    }
    // The item is a valid candidate on a known interface, but the count passed is 0. A search that
    // looked at the item anyway would call services and be noticed.
    static uint32_t SearchNoItems(MirrorArp& rec, const PortObserveCfg& cfg)
    {
        NhpItem item{};
        item.valid = 1;
        item.nhIp = sim::ipv4(kFirstHop);
        item.ifIndex = 10;
        return ERSPAN_GetOutPortByArp(&rec, &cfg, &item, 0, 0);
    }
};

// The IPv6 counterpart of Arp, with the same member names. Its neighbour step is a single look-up,
// so its expected call lists are shorter.
struct Nd {
    static constexpr const char* kDip = "2001:db8:9::9";
    static constexpr const char* kFirstHop = "fe80::1";
    static constexpr const char* kSecondHop = "fe80::2";
    static constexpr uint32_t kBufferSize = 5632;  // 128 items of 44 bytes
    static constexpr const char* kLookup = "MIRR_L3_GetAllNhpItemV6";
    static constexpr const char* kNeighbourCall = "MIRR_L3_GetNdByKey";
    static constexpr const char* kMissCall = "MIRR_L3_TriggerNdMiss";
    static inline const Names kNeighbourCalls{"MIRR_L3_GetNdByKey"};
    static inline const Names kMissCalls{"MIRR_L3_GetNdByKey", "MIRR_L3_TriggerNdMiss"};
    static constexpr const char* kNotResolvedLog =
        "DiagLog(1) [MIRR] Erspan mirror get V6 out port., expRet=0,Line=#!(ERSPAN)";
    static constexpr const char* kNotResolvedPrint =
        "PrintDbg(4) [MIRR] Erspan mirror get V6 out port., expRet=0,Line=#!(ERSPAN)";
    static constexpr const char* kUnknownRouteFlag =
        "PrintDbg(4) [MIRR]Erspan mirror unknown V6 routeflag!(ERSPAN,#)";
    static constexpr const char* kEcmpNote =
        "PrintDbg(4) [MIRR]Erspan mirror for V6 is Ecmp!(ERSPAN,#)";

    static PortObserveCfg Config() { return erspan_test::V6Config(kObIndex, kDip, 3, 4); }
    static void Neighbour(uint32_t ifIndex, const std::string& ip, const char* mac, uint32_t port,
                          uint16_t tag, uint32_t attr)
    {
        // The ND entry has to carry sim::kNdUsable, where the ARP version simply passes 0.
        l3().setNd(kVrf, ifIndex, sim::ipv6Key(ip),
                   {sim::mac(mac), sim::kNdUsable, port, tag, attr});
    }
    static void RemoveNeighbour(uint32_t ifIndex, const std::string& ip)
    {
        l3().removeNd(kVrf, ifIndex, sim::ipv6Key(ip));
    }
    static void Route(const std::vector<HopText>& hops, uint32_t flags = 0)
    {
        std::vector<sim::NextHop6> out;
        for (const HopText& h : hops) {
            out.push_back({sim::ipv6Key(h.ip), h.ifIndex, h.valid});
        }
        l3().addRoute6(kVrf, "2001:db8:9::/48", std::move(out), flags);
    }
    // The decimal digits are read as hexadecimal, so 127 becomes 0x127. The addresses still differ
    // from each other and from both named hops.
    static std::string NumberedHop(uint32_t i) { return "fe80::3:" + std::to_string(i); }
    static void DestinationElsewhere(PortObserveCfg& cfg)
    {
        const sim::Ipv6Net other = sim::ipv6("2001:db8:7::1");
        // The config holds the address as network-order bytes, hence the plain copy from Ipv6Net.
        // The route key and the record's next hop use the key form of host-order words instead.
        std::memcpy(cfg.dipV6, other.data(), other.size());
    }
    static void WriteNeighbourIp(MirrorArp& rec, const std::string& ip)
    {
        const sim::Ipv6Key key = sim::ipv6Key(ip);
        std::copy(key.begin(), key.end(), rec.nhIpV6);
    }
    static void WriteKeyAddress(ArpEntry& entry, const std::string& ip)
    {
        entry.family = ERSPAN_ARP_FAMILY_ND;
        const sim::Ipv6Key key = sim::ipv6Key(ip);
        std::copy(key.begin(), key.end(), entry.ipAddr);
    }
    static void ExpectRouteKey(const sim::Call& lookup)
    {
        const RouteKeyV6 key = lookup.inAs<RouteKeyV6>();
        EXPECT_EQ(key.vrId, 3u);
        EXPECT_EQ(key.vrfIndex, 4u);
        const sim::Ipv6Key want = sim::ipv6Key(kDip);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), key.dipV6))
            << "the route key holds the key form";
    }
    static uint32_t Resolve(MirrorArp& rec, const PortObserveCfg& cfg)
    {
        return ERSPAN_GetOutPortV6(&rec, &cfg);
    }
    // The address is left zero here; valid = 1 and the interface are there so that only the count
    // of 0 keeps the item from being tried.
    static uint32_t SearchNoItems(MirrorArp& rec, const PortObserveCfg& cfg)
    {
        NhpItemV6 item{};
        item.valid = 1;
        item.ifIndex = 10;
        return ERSPAN_GetOutPortByNd(&rec, &cfg, &item, 0, 0);
    }
};

// ---- the fixture ----

template <class Family>
class ResolveShapeTest : public resolve_test::ResolveFixture {
protected:
    // Two L3 interfaces with their VSIs, two ports up, two next hops with
    // neighbour entries, and a route through the first of them.
    void SetUp() override
    {
        // The table-driven tests call SetUp again for each row, so this must bring back a fresh
        // start. They rely on faults, routes and memory records of the previous row being gone; a
        // lookup fault set with Always would otherwise spoil the rows after it.
        ErspanTest::SetUp();
        l3().addInterface(10, 500);
        l3().addInterface(20, 600);
        l3().addPort(3);
        l3().addPort(4);
        // Port, tag and attribute differ between the two neighbours, so the record shows which one
        // was taken.
        Family::Neighbour(10, Family::kFirstHop, "00:11:22:33:44:55", 3, 0xBEEF, 0xCAFEF00D);
        Family::Neighbour(20, Family::kSecondHop, "00:aa:bb:cc:dd:ee", 4, 0x0102, 0x55);
        // The second neighbour is known but not on the route; tests that want two candidates set a
        // new route themselves.
        Family::Route({{Family::kFirstHop, 10}});
        cfg_ = Family::Config();
    }

    uint32_t Resolve(MirrorArp& rec)
    {
        // Has to come right before the call: ServiceNames reads the journal only from the mark on,
        // so calls made while arranging a test stay out of the lists.
        MarkBeforeResolving();
        return Family::Resolve(rec, cfg_);
    }

    // The services of the resolution, the free included; reports and the
    // bounds-checked copies are looked at elsewhere.
    Names ServiceNames() const
    {
        Names out;
        for (const sim::Call& call : journal().since(journalMark_)) {
            // The free is named on its own so that it is kept whether or not faultableService
            // accepts it; without it the lists could not show that the buffer is released last.
            if (call.kind == sim::CallKind::Service &&
                (sim::faultableService(call.name) || call.name == "ZALD_MemFree_F")) {
                out.push_back(call.name);
            }
        }
        return out;
    }
};

using Families = ::testing::Types<Arp, Nd>;

class FamilyNames {
public:
    template <class T>
    static std::string GetName(int)
    {
        // The choice has two outcomes, so a third family would also be called Ipv6Nd until it gets
        // its own branch.
        return std::is_same_v<T, Arp> ? "Ipv4Arp" : "Ipv6Nd";
    }
};

TYPED_TEST_SUITE(ResolveShapeTest, Families, FamilyNames);

// ---- call order, arguments, memory ----

TYPED_TEST(ResolveShapeTest, OneCandidateMakesTheCallsInOrderAroundOneBuffer)
{
    using F = TypeParam;
    // SetUp's route has one hop that resolves, so the complete sequence appears once: eight calls
    // for ARP, six for ND.
    MirrorArp rec{};
    ASSERT_EQ(this->Resolve(rec), 0u);

    EXPECT_THAT(
        this->ServiceNames(),
        ElementsAreArray(Join({{"ZALD_MemAlloc_F", F::kLookup, "MIRR_IFM_IsIfIndexSupportByErspan"},
                               F::kNeighbourCalls,
                               {"MIRR_L3_GetVsiIndex", "ZALD_MemFree_F"}})));

    const sim::Call lookup = this->Calls(F::kLookup).at(0);
    F::ExpectRouteKey(lookup);
    // The capacity is the buffer size divided by the item size: 4096 / 32 and 5632 / 44 both give
    // 128.
    EXPECT_THAT(lookup.values, ElementsAre(3u, 4u, 128u, 1u, 0u));  // vr vrf capacity count flags
    EXPECT_THAT(this->Calls("MIRR_IFM_IsIfIndexSupportByErspan").at(0).values, ElementsAre(10u));

    // Compared byte for byte with what the service got, so a result field left non-zero by the
    // resolver fails the test just as a wrong key does.
    ArpEntry expectedEntry{};
    expectedEntry.ifIndex = 10;
    F::WriteKeyAddress(expectedEntry, F::kFirstHop);
    expectedEntry.vrId = 3;
    expectedEntry.vrfIndex = 4;
    EXPECT_EQ(this->Calls(F::kNeighbourCall).at(0).in.at(0), BytesOf(expectedEntry))
        << "the neighbour call gets a zero-filled entry carrying only the key";
    EXPECT_EQ(this->Calls("MIRR_L3_GetVsiIndex").at(0).values.at(0), 10u);

    const sim::MirrorMemory& memory = this->chassis().memory();
    ASSERT_EQ(memory.allocations().size(), 1u);
    const sim::Allocation& block = memory.allocations()[0];
    EXPECT_EQ(block.size, F::kBufferSize);
    EXPECT_EQ(block.file, "orch/src/erspan_cc/src/erspan");
    EXPECT_GT(block.line, 0u);
    EXPECT_EQ(block.handle, g_mirrMemHandle);
    EXPECT_EQ(block.partition, g_mirrMemPtNo);
    ASSERT_EQ(memory.frees().size(), 1u);
    // The freed pointer must be the allocated one; equal counts alone would not show that.
    EXPECT_EQ(memory.frees()[0].ptr, block.ptr);
    EXPECT_EQ(memory.frees()[0].file, block.file);
}

// ---- the record after success ----

TYPED_TEST(ResolveShapeTest, SuccessWritesExactlyTheNeighbourFieldsAndFlags)
{
    using F = TypeParam;
    // Starting from a pattern instead of zeros exposes both kinds of error: a field that should be
    // written but is not, and one that is written without need.
    MirrorArp rec = PatternRecord();
    ASSERT_EQ(this->Resolve(rec), 0u);

    MirrorArp expected = PatternRecord();  // the other family's address stays as it was
    expected.vsiIndex = 500;
    expected.outIfIndex = 3;
    expected.nhAttr = 0xCAFEF00D;
    // 0xBEEF has its top bit set, so a signed widening would give 0xFFFFBEEF.
    expected.nhTag = 0x0000BEEF;  // widened, not sign-extended
    expected.nhIfIndex = 10;
    F::WriteNeighbourIp(expected, F::kFirstHop);
    const sim::Mac mac = sim::mac("00:11:22:33:44:55");
    std::memcpy(expected.nhMac, mac.data(), mac.size());
    expected.isResolved = 1;
    // Written even though it is 0: the route has no direct flag, and the caller's old value must
    // not survive.
    expected.isDirect = 0;
    // isEcmp keeps the caller's value: one next hop only.
    EXPECT_EQ(BytesOf(rec), BytesOf(expected)) << sim::describe(rec);
    EXPECT_THAT(this->ReportTexts(), IsEmpty());
}

// ---- failures: result 1, record untouched, buffer released ----

struct FailureRow {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture. They get the config as
    // argument and reach the rest through the global chassis and the family's static functions.
    void (*arrange)(PortObserveCfg& cfg);
    Names services;
    Names reports;
};

template <class F>
void FailLookupWith(uint32_t count)
{
    // Makes the lookup return `count` whatever the route table holds. The fault stays active until
    // the next SetUp.
    sim::chassis().faults().add({F::kLookup, count, sim::FaultMode::Always});
}

// The rows follow the resolution from start to end, each failing one step later or for another
// reason, and the service list shows how far it got. A required out interface of 4 does not fit
// the neighbour on port 3, so that row ends after the neighbour calls, with neither a miss nor a
// VSI look-up.
template <class F>
std::vector<FailureRow> FailureRows()
{
    // Shared by the rows that never reach an interface check: the buffer is taken, the lookup
    // made, the buffer given back.
    const Names noRoute{"ZALD_MemAlloc_F", F::kLookup, "ZALD_MemFree_F"};
    const Names notResolved{F::kNotResolvedLog, F::kNotResolvedPrint};
    const Names untilSupport{"ZALD_MemAlloc_F", F::kLookup, "MIRR_IFM_IsIfIndexSupportByErspan"};
    const Names free{"ZALD_MemFree_F"};
    // The count must be from 1 to 128. 129 is the first value refused at the top, while 128 itself
    // is accepted in the FullBufferOfHops row; all ones checks that a huge count is not taken as a
    // small or negative one.
    return {
        {"BufferNotAllocated",
         [](PortObserveCfg&) {
             // An allocation result of 0 ends the resolution at once: no lookup, no free and no
             // report.
             sim::chassis().faults().add({"ZALD_MemAlloc_F", 0, sim::FaultMode::Always});
         },
         {"ZALD_MemAlloc_F"},
         {}},
        {"NoRoute", F::DestinationElsewhere, noRoute, {F::kUnknownRouteFlag}},
        {"CountZero",
         [](PortObserveCfg&) { FailLookupWith<F>(0); },
         noRoute,
         {F::kUnknownRouteFlag}},
        {"CountAboveCapacity",
         [](PortObserveCfg&) { FailLookupWith<F>(129); },
         noRoute,
         {F::kUnknownRouteFlag}},
        {"CountAllOnes",
         [](PortObserveCfg&) { FailLookupWith<F>(0xFFFFFFFFu); },
         noRoute,
         {F::kUnknownRouteFlag}},
        {"NoValidItem",
         [](PortObserveCfg&) {
             // Both hops have neighbour entries, so only their valid words stop them. The count of
             // 2 passes the range test, which is why the not-resolved reports come instead of the
             // route flag one.
             F::Route({{F::kFirstHop, 10, 0}, {F::kSecondHop, 20, 2}});
         },
         noRoute, notResolved},
        {"InterfaceWithoutErspan", [](PortObserveCfg&) { l3().setErspanSupport(10, false); },
         Join({untilSupport, free}), notResolved},
        {"NoNeighbourEntryHandsTheMissOver",
         [](PortObserveCfg&) { F::RemoveNeighbour(10, F::kFirstHop); },
         Join({untilSupport, F::kMissCalls, free}), notResolved},
        {"NeighbourNotOnRequiredOutInterface", [](PortObserveCfg& cfg) { cfg.outIfIndex = 4; },
         Join({untilSupport, F::kNeighbourCalls, free}), notResolved},
        {"NoVsi", [](PortObserveCfg&) { l3().setVsi(10, {}); },
         Join({untilSupport, F::kNeighbourCalls, {"MIRR_L3_GetVsiIndex"}, free}),
         Join({{"DiagLog(1) [MIRR]Get vsi index failed ret 4354, ifindex 10(ERSPAN,#)",
                "PrintDbg(2) [MIRR]Get vsi index failed ret 4354, ifindex 10(ERSPAN,#)"},
               notResolved})},
    };
}

TYPED_TEST(ResolveShapeTest, EveryFailureReturnsOneAndLeavesTheRecordAsItWas)
{
    for (const FailureRow& row : FailureRows<TypeParam>()) {
        SCOPED_TRACE(row.name);
        // arrange changes the simulated chassis and cfg_, so both are reset before each row and
        // arrange runs after that.
        this->SetUp();
        PortObserveCfg& cfg = this->cfg_;
        row.arrange(cfg);
        MirrorArp rec = PatternRecord();

        EXPECT_EQ(this->Resolve(rec), 1u);

        EXPECT_EQ(BytesOf(rec), BytesOf(PatternRecord()));
        EXPECT_THAT(this->ServiceNames(), ElementsAreArray(row.services));
        EXPECT_THAT(this->ReportTexts(), ElementsAreArray(row.reports));
        // Holds for the failed allocation too, where neither side may have an entry.
        EXPECT_EQ(this->chassis().memory().frees().size(),
                  this->chassis().memory().allocations().size());
    }
}

// ---- the ECMP rule ----

struct EcmpRow {
    const char* name;
    uint32_t hops;  // next hops of the route; only the last one resolves
    uint32_t outIfIndex;
    // Any non-zero value inhibits; the rows use 1 and 0x80, so a test of the lowest bit alone
    // would fail.
    uint8_t ecmpInhibit;
    // Marking needs exactly 1; 0 and 2 both leave isEcmp alone.
    uint8_t ecmpMark;
    bool direct;
    uint32_t isEcmp;  // 7 = the caller's value kept
};

// Each row differs from TwoHopsMarked in one input, so a failing row points at one condition.
// RequiredOutInterface uses 3, the port of the usable neighbour, so the resolution still succeeds
// and only the mark is withheld.
const EcmpRow kEcmpRows[] = {
    {"OneHop", 1, 0, 0, 1, false, 7},
    {"TwoHopsMarked", 2, 0, 0, 1, false, 1},
    {"ThreeHopsOnlyOneUsable", 3, 0, 0, 1, false, 1},
    {"FullBufferOfHops", 128, 0, 0, 1, false, 1},
    {"DirectRouteTwoHops", 2, 0, 0, 1, true, 1},
    {"RequiredOutInterface", 2, 3, 0, 1, false, 7},
    {"Inhibited", 2, 0, 1, 1, false, 7},
    {"InhibitHighBit", 2, 0, 0x80, 1, false, 7},
    {"MarkTwo", 2, 0, 0, 2, false, 7},
    {"MarkZero", 2, 0, 0, 0, false, 7},
};

TYPED_TEST(ResolveShapeTest, MarksEcmpOnlyWhenTheRuleApplies)
{
    using F = TypeParam;
    for (const EcmpRow& row : kEcmpRows) {
        SCOPED_TRACE(row.name);
        this->SetUp();
        // Every hop but the last is unusable (valid 0 or, on a direct route, an
        // interface without ERSPAN): the rule counts hops, not usable ones.
        std::vector<HopText> hops;
        // Starts at 1 to leave room for the good hop: a count of 1 adds nothing here, 128 adds
        // 127.
        for (uint32_t i = 1; i < row.hops; ++i) {
            hops.push_back({F::NumberedHop(i), row.direct ? 30u : 10u, 0});
        }
        hops.push_back({F::kFirstHop, 10});
        F::Route(hops, row.direct ? sim::kRouteDirect : 0u);
        if (row.direct) {
            // On the direct route the destination is itself the neighbour, so an entry for kDip is
            // needed on interface 10.
            F::Neighbour(10, F::kDip, "00:11:22:33:44:55", 3, 0, 0);
        }
        this->cfg_.outIfIndex = row.outIfIndex;
        this->cfg_.ecmpInhibit = row.ecmpInhibit;
        this->cfg_.ecmpMark = row.ecmpMark;
        MirrorArp rec{};
        // 7 is neither 0 nor 1, so a kept value can be told from one written either way.
        rec.isEcmp = 7;

        // ASSERT leaves the whole test, so the rows after a failing one do not run.
        ASSERT_EQ(this->Resolve(rec), 0u);

        EXPECT_EQ(rec.isEcmp, row.isEcmp);
        EXPECT_EQ(rec.isResolved, 1u);
        EXPECT_EQ(this->Calls(F::kLookup).at(0).result, row.hops);
        EXPECT_EQ(this->ReportTexts(), row.isEcmp == 1u ? Names{F::kEcmpNote} : Names{});
    }
}

// ---- candidates ----

TYPED_TEST(ResolveShapeTest, VsiFailureIsReportedAndTheSecondCandidateTaken)
{
    using F = TypeParam;
    // The neighbour on interface 10 stays, so the first candidate fails at its very last step and
    // the search has to go on from there.
    l3().setVsi(10, {});
    F::Route({{F::kFirstHop, 10}, {F::kSecondHop, 20}});
    MirrorArp rec = PatternRecord();

    ASSERT_EQ(this->Resolve(rec), 0u);

    // Only the VSI reports appear; the not-resolved ones belong to a search that ends without any
    // candidate.
    EXPECT_THAT(
        this->ReportTexts(),
        ElementsAre("DiagLog(1) [MIRR]Get vsi index failed ret 4354, ifindex 10(ERSPAN,#)",
                    "PrintDbg(2) [MIRR]Get vsi index failed ret 4354, ifindex 10(ERSPAN,#)"));
    EXPECT_THAT(this->Calls(F::kMissCall), IsEmpty()) << "a found entry without VSI is no miss";
    MirrorArp second = PatternRecord();
    F::WriteNeighbourIp(second, F::kSecondHop);
    EXPECT_EQ(rec.vsiIndex, 600u);
    EXPECT_EQ(rec.nhIfIndex, 20u);
    EXPECT_EQ(rec.outIfIndex, 4u);
    // One comparison across both address fields, which needs nhIpV6 to follow nhIpV4 directly. The
    // other family's field must still hold the pattern.
    EXPECT_EQ(0, std::memcmp(&rec.nhIpV4, &second.nhIpV4, sizeof rec.nhIpV4 + sizeof rec.nhIpV6));
}

// ---- the search on its own ----

TYPED_TEST(ResolveShapeTest, SearchWithoutItemsCallsNoService)
{
    MirrorArp rec = PatternRecord();
    // The search is called directly, not through Resolve, so the test takes its own mark.
    const size_t mark = this->journal().mark();

    EXPECT_EQ(TypeParam::SearchNoItems(rec, this->cfg_), 1u);

    // Looks at the unfiltered journal, so even an allocation or a free would fail: the buffer is
    // the caller's business, not the search's.
    EXPECT_THAT(this->journal().since(mark), IsEmpty());
    EXPECT_EQ(BytesOf(rec), BytesOf(PatternRecord()));
}

}  // namespace
