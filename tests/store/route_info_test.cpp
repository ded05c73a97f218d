// SPDX-License-Identifier: Apache-2.0
// The route-info query: ERSPAN_GetRouteInfo and its four helpers against the
// records stored in the simulated switch's database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "erspan_test.h"
#include "report_lines.h"
#include "report_text.h"

namespace {

using erspan_test::BytesOf;
using erspan_test::JournaledServices;
using erspan_test::V4Config;
using erspan_test::V6Config;
using store_test::CheckFailure;
using store_test::Concat;
using store_test::ErrorReport;
using store_test::ReportsSince;

// Checks the query that fills a caller's RouteInfo from three sources: the stored ARP record, the
// address pair in the configuration and the stored AIB pair. The output starts as a known byte
// pattern, the expected copy gets the same pattern plus the writes of the With... functions, and
// the two are compared whole, so a stray write anywhere fails. The sources are used in that order,
// which decides what is left in the output when a later one fails. The tests at the end let the
// simulated mirror core create the records, where the earlier ones store them directly.
constexpr uint32_t kObIndex = 7;

// A failure is reported once per level, so one error yields several of these labels: the family
// label and then the general one for the ARP part, the read label and then the AIB label for the
// AIB part.
constexpr const char* kV4Label = "[MIRR] Get route info V4 failed";
constexpr const char* kV6Label = "[port observe] get route info V6 failed";
constexpr const char* kRouteLabel = "[port observe] get route info failed";
constexpr const char* kAibReadLabel = "[get aib2] read from db";
constexpr const char* kAibLabel = "[port observe] get aib2 failed";
// A complete format and not a label, so it goes to ErrorReport() and not to CheckFailure().
constexpr const char* kNoArpInfo = "[MIRR]DB has no arp info!(%s,%d)";

// A caller's RouteInfo: no two neighbouring bytes alike, so that a write one
// byte off or a stray zero-fill shows.
RouteInfo Prefilled()
{
    RouteInfo info;
    auto* bytes = reinterpret_cast<uint8_t*>(&info);
    for (size_t i = 0; i < sizeof(info); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 37u + 11u);
    }
    return info;
}

void Put32(RouteInfo& info, size_t offset, uint32_t value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&info) + offset, &value, sizeof(value));
}

void Put16Bytes(RouteInfo& info, size_t offset, const uint8_t (&bytes)[16])
{
    std::memcpy(reinterpret_cast<uint8_t*>(&info) + offset, bytes, sizeof(bytes));
}

// The stored records every query of these tests starts from: each field a
// value of its own.
MirrorArp StoredArp(uint32_t vrId = 0)
{
    MirrorArp rec{};
    rec.vrId = vrId;
    rec.obIndex = kObIndex;
    rec.dipV4 = sim::ipv4("10.9.0.9");
    rec.isDirect = 1;
    rec.outIfIndex = 3;
    rec.nhAttr = 0xA77;
    rec.isResolved = 1;
    rec.ipType = 1;
    rec.vsiIndex = 500;
    rec.nhTag = 0x0123;
    rec.cfgTag = 0x0BAD;
    rec.nhIfIndex = 10;
    rec.nhIpV4 = sim::ipv4("10.1.0.1");
    rec.isEcmp = 1;
    return rec;
}

AibRes StoredAib(uint32_t vrId = 0)
{
    AibRes res{};
    res.vrId = vrId;
    res.obIndex = kObIndex;
    res.aib2Id = 2001;
    res.aib1Id = 1001;
    res.aib2Ver = 0x55;
    res.aib1Ver = 0x66;
    return res;
}

// Both address pairs set, so that the branch not taken would show.
PortObserveCfg BothFamilies(uint32_t ipType, uint16_t vrId = 0)
{
    PortObserveCfg cfg = V6Config(kObIndex, "2001:db8:9::9", vrId);
    const sim::Ipv6Net sip = sim::ipv6("2001:db8:5::5");
    std::memcpy(cfg.sipV6, sip.data(), sizeof(cfg.sipV6));
    cfg.dipV4 = sim::ipv4("10.9.0.9");
    cfg.sipV4 = sim::ipv4("192.0.2.1");
    cfg.ipType = ipType;
    return cfg;
}

// What each helper writes, by offset.
void WithOutInfo(RouteInfo& info)
{
    Put32(info, 16, 3);       // outIfIndex
    Put32(info, 20, 0x0123);  // nhTag
    Put32(info, 76, 500);     // vsiIndex
    Put32(info, 120, 1);      // isEcmp
    Put32(info, 148, 0xA77);  // nhAttr
}
void WithV4Pair(RouteInfo& info, const PortObserveCfg& cfg)
{
    Put32(info, 52, cfg.sipV4);
    Put32(info, 56, cfg.dipV4);
}
void WithV6Pair(RouteInfo& info, const PortObserveCfg& cfg)
{
    Put16Bytes(info, 84, cfg.sipV6);
    Put16Bytes(info, 100, cfg.dipV6);
}
void WithAib(RouteInfo& info)
{
    Put32(info, 140, 2001);
    Put32(info, 144, 0x55);
    Put32(info, 152, 1001);
    Put32(info, 156, 0x66);
}

class RouteInfoTest : public erspan_test::ErspanTest {
protected:
    static void Store(const MirrorArp& rec)
    {
        mainBoard().db().mirrorArps().put(sim::keyOf(rec), rec);
    }
    static void Store(const AibRes& res) { mainBoard().db().aibRes().put(sim::keyOf(res), res); }
};

TEST_F(RouteInfoTest, Ipv4AnswerWritesOnlyItsFieldsAndKeepsEveryOtherByte)
{
    Store(StoredArp());
    Store(StoredAib());
    const PortObserveCfg cfg = BothFamilies(1);
    RouteInfo out = Prefilled();
    RouteInfo expected = Prefilled();
    WithOutInfo(expected);
    WithV4Pair(expected, cfg);
    WithAib(expected);
    const size_t calls = journal().mark();
    const size_t sent = reports().mark();

    EXPECT_EQ(ERSPAN_GetRouteInfo(&cfg, &out), 0u);

    EXPECT_EQ(BytesOf(out), BytesOf(expected));
    EXPECT_THAT(ReportsSince(sent), ::testing::IsEmpty());
    // Reads only: no sync, no write.
    EXPECT_EQ(JournaledServices(calls),
              (std::vector<std::string>{"MIRR_DB_ReadMirrMirrorArp", "MIRR_DB_ReadMirrAibRes"}));
}

class RouteInfoBranchTest : public RouteInfoTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RouteInfoBranchTest, EveryIpTypeButOneTakesTheIpv6Branch)
{
    Store(StoredArp());
    Store(StoredAib());
    const PortObserveCfg cfg = BothFamilies(GetParam());
    RouteInfo out = Prefilled();
    RouteInfo expected = Prefilled();
    WithOutInfo(expected);
    WithV6Pair(expected, cfg);
    WithAib(expected);

    EXPECT_EQ(ERSPAN_GetRouteInfo(&cfg, &out), 0u);
    EXPECT_EQ(BytesOf(out), BytesOf(expected));

    // Its failures carry the IPv6 label.
    mainBoard().db().mirrorArps().clear();
    const size_t sent = reports().mark();
    EXPECT_EQ(ERSPAN_GetRouteInfo(&cfg, &out), 0x1001u);
    EXPECT_EQ(ReportsSince(sent),
              Concat({ErrorReport(kNoArpInfo, ""), CheckFailure(0x1001, kV6Label),
                      CheckFailure(0x1001, kRouteLabel)}));
}

INSTANTIATE_TEST_SUITE_P(IpTypes, RouteInfoBranchTest, ::testing::Values(0u, 2u, 3u, 0xFFFFFFFFu),
                         [](const auto& row) { return "IpType" + std::to_string(row.param); });

TEST_F(RouteInfoTest, NullConfigurationAnswersOneWithoutAnyCallOrWrite)
{
    Store(StoredArp());
    Store(StoredAib());
    RouteInfo out = Prefilled();
    const size_t calls = journal().mark();

    EXPECT_EQ(ERSPAN_GetRouteInfo(nullptr, &out), 1u);

    EXPECT_EQ(journal().mark(), calls);
    EXPECT_EQ(BytesOf(out), BytesOf(Prefilled()));
}

// ---- Failures ----

enum class Stored { NoArp, ArpWithoutOutIf, NoAib, ArpReadRefused, AibReadRefused };
// How far the query got before it failed. An ARP failure comes before the first write; an AIB
// failure comes after the out fields and the addresses are already in the caller's structure, and
// they stay there.
enum class Left { Untouched, OutInfoAndAddresses };

struct FailureCase {
    const char* name;
    uint32_t ipType;
    Stored stored;
    // Also the code of the injected fault in the refused rows, which shows that the query passes
    // it on unchanged.
    uint32_t result;
    std::vector<std::string> reports;
    Left left;
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const FailureCase& row, std::ostream* os)
{
    *os << row.name;
}

class RouteInfoFailureTest : public RouteInfoTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RouteInfoFailureTest, ReportsAtEveryLevelInnermostFirstAndPassesTheCode)
{
    const FailureCase& row = GetParam();
    MirrorArp arp = StoredArp();
    if (row.stored == Stored::ArpWithoutOutIf) {
        arp.outIfIndex = 0;  // every other field of it set
    }
    if (row.stored != Stored::NoArp) {
        Store(arp);
    }
    if (row.stored != Stored::NoAib) {
        Store(StoredAib());
    }
    if (row.stored == Stored::ArpReadRefused) {
        chassis().faults().add({"MIRR_DB_ReadMirrMirrorArp", row.result, sim::FaultMode::Once});
    }
    if (row.stored == Stored::AibReadRefused) {
        chassis().faults().add({"MIRR_DB_ReadMirrAibRes", row.result, sim::FaultMode::Once});
    }
    const PortObserveCfg cfg = BothFamilies(row.ipType);
    RouteInfo out = Prefilled();
    RouteInfo expected = Prefilled();
    if (row.left == Left::OutInfoAndAddresses) {
        WithOutInfo(expected);
        if (row.ipType == 1) {
            WithV4Pair(expected, cfg);
        } else {
            WithV6Pair(expected, cfg);
        }
    }
    const size_t sent = reports().mark();

    EXPECT_EQ(ERSPAN_GetRouteInfo(&cfg, &out), row.result);

    EXPECT_EQ(ReportsSince(sent), row.reports);
    EXPECT_EQ(BytesOf(out), BytesOf(expected));
    const std::vector<sim::Report> all = reports().since(sent);
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i].kind == sim::ReportKind::DiagLog) {
            store_test::ExpectSharedLine({all[i], all[i + 1]});
        }
    }
}

// Written out in full because this message has no DiagLog twin and no "(%s,%d)" ending, which the
// report builders would add; 7 is kObIndex.
const std::string kNoRouteInfo = "PrintDbg(2) \"DB has no route info, obIndex = %u.\", 7";

INSTANTIATE_TEST_SUITE_P(
    Table, RouteInfoFailureTest,
    ::testing::Values(
        FailureCase{"NoArpRecordIpv4", 1, Stored::NoArp, 0x1001,
                    Concat({ErrorReport(kNoArpInfo, ""), CheckFailure(0x1001, kV4Label),
                            CheckFailure(0x1001, kRouteLabel)}),
                    Left::Untouched},
        FailureCase{"NoArpRecordIpv6", 2, Stored::NoArp, 0x1001,
                    Concat({ErrorReport(kNoArpInfo, ""), CheckFailure(0x1001, kV6Label),
                            CheckFailure(0x1001, kRouteLabel)}),
                    Left::Untouched},
        FailureCase{"ArpReadRefusedIpv4", 1, Stored::ArpReadRefused, 0xBEE5,
                    Concat({ErrorReport(kNoArpInfo, ""), CheckFailure(0xBEE5, kV4Label),
                            CheckFailure(0xBEE5, kRouteLabel)}),
                    Left::Untouched},
        FailureCase{
            "ArpWithoutOutInterfaceIpv4", 1, Stored::ArpWithoutOutIf, 1,
            Concat({{kNoRouteInfo}, CheckFailure(1, kV4Label), CheckFailure(1, kRouteLabel)}),
            Left::Untouched},
        FailureCase{
            "ArpWithoutOutInterfaceIpv6", 2, Stored::ArpWithoutOutIf, 1,
            Concat({{kNoRouteInfo}, CheckFailure(1, kV6Label), CheckFailure(1, kRouteLabel)}),
            Left::Untouched},
        FailureCase{"NoAibPairIpv4", 1, Stored::NoAib, 0x1001,
                    Concat({CheckFailure(0x1001, kAibReadLabel), CheckFailure(0x1001, kAibLabel)}),
                    Left::OutInfoAndAddresses},
        FailureCase{"NoAibPairIpv6", 2, Stored::NoAib, 0x1001,
                    Concat({CheckFailure(0x1001, kAibReadLabel), CheckFailure(0x1001, kAibLabel)}),
                    Left::OutInfoAndAddresses},
        FailureCase{"AibReadRefusedIpv4", 1, Stored::AibReadRefused, 0x2BAD,
                    Concat({CheckFailure(0x2BAD, kAibReadLabel), CheckFailure(0x2BAD, kAibLabel)}),
                    Left::OutInfoAndAddresses}),
    erspan_test::RowName{});

// ---- The AIB fields ----

struct VersionCase {
    const char* name;
    uint32_t aib1Id;
    // Full 64-bit versions as stored; the two Low fields state what should arrive in the answer.
    uint64_t aib2Ver;
    uint64_t aib1Ver;
    uint32_t aib2VerLow;
    uint32_t aib1VerLow;
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const VersionCase& row, std::ostream* os)
{
    *os << row.name;
}

class RouteInfoVersionTest : public RouteInfoTest,
                             public ::testing::WithParamInterface<VersionCase> {};

TEST_P(RouteInfoVersionTest, DeliversTheLowHalvesOfTheAibVersions)
{
    const VersionCase& row = GetParam();
    Store(StoredArp());
    AibRes res = StoredAib();
    res.aib1Id = row.aib1Id;
    res.aib2Ver = row.aib2Ver;
    res.aib1Ver = row.aib1Ver;
    Store(res);
    const PortObserveCfg cfg = BothFamilies(1);
    RouteInfo out = Prefilled();
    RouteInfo expected = Prefilled();
    WithOutInfo(expected);
    WithV4Pair(expected, cfg);
    Put32(expected, 140, 2001);
    Put32(expected, 144, row.aib2VerLow);
    Put32(expected, 152, row.aib1Id);
    Put32(expected, 156, row.aib1VerLow);

    EXPECT_EQ(ERSPAN_GetRouteInfo(&cfg, &out), 0u);
    EXPECT_EQ(BytesOf(out), BytesOf(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, RouteInfoVersionTest,
    ::testing::Values(VersionCase{"ExactlyTwoToThe32IsZero", 1001, 0x1'0000'0000ull,
                                  0x1'0000'0001ull, 0, 1},
                      VersionCase{"HighHalfDropped", 1001, 0xDEAD'BEEF'0000'0007ull,
                                  0xFFFF'FFFF'FFFF'FFFFull, 7, 0xFFFF'FFFFu},
                      VersionCase{"Below2To32Unchanged", 1001, 0xFFFF'FFFFull, 1, 0xFFFF'FFFFu, 1},
                      VersionCase{"NoAib1", 0, 0x42, 0, 0x42, 0}),
    erspan_test::RowName{});

// ---- The helpers on their own ----

struct HelperCase {
    const char* name;
    // Output first, configuration second, as three of the helpers take them. ERSPAN_GetAibId has
    // the opposite order and is wrapped in a lambda that swaps the two.
    uint32_t (*call)(RouteInfo*, const PortObserveCfg*);
    void (*writes)(RouteInfo&, const PortObserveCfg&);
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const HelperCase& row, std::ostream* os)
{
    *os << row.name;
}

class RouteInfoHelperTest : public RouteInfoTest,
                            public ::testing::WithParamInterface<HelperCase> {};

TEST_P(RouteInfoHelperTest, WritesOnlyItsOwnFields)
{
    Store(StoredArp());
    Store(StoredAib());
    const PortObserveCfg cfg = BothFamilies(1);
    RouteInfo out = Prefilled();
    RouteInfo expected = Prefilled();
    GetParam().writes(expected, cfg);
    const size_t sent = reports().mark();

    EXPECT_EQ(GetParam().call(&out, &cfg), 0u);

    EXPECT_EQ(BytesOf(out), BytesOf(expected));
    EXPECT_THAT(ReportsSince(sent), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, RouteInfoHelperTest,
    ::testing::Values(
        HelperCase{"ReadOutInfoFromDb", ERSPAN_ReadOutInfoFromDb,
                   [](RouteInfo& expected, const PortObserveCfg&) { WithOutInfo(expected); }},
        HelperCase{
            "GetAibId",
            [](RouteInfo* out, const PortObserveCfg* cfg) { return ERSPAN_GetAibId(cfg, out); },
            [](RouteInfo& expected, const PortObserveCfg&) { WithAib(expected); }},
        HelperCase{"GetRouteInfoV4", ERSPAN_GetRouteInfoV4,
                   [](RouteInfo& expected, const PortObserveCfg& cfg) {
                       WithOutInfo(expected);
                       WithV4Pair(expected, cfg);
                   }},
        // The IPv6 helper does not look at ipType: a configuration of type 1
        // still gets its IPv6 pair copied.
        HelperCase{"GetRouteInfoV6", ERSPAN_GetRouteInfoV6,
                   [](RouteInfo& expected, const PortObserveCfg& cfg) {
                       WithOutInfo(expected);
                       WithV6Pair(expected, cfg);
                   }}),
    erspan_test::RowName{});

// ---- Keys ----

TEST_F(RouteInfoTest, BothReadsUseTheConfigurationsVrIdZeroExtended)
{
    Store(StoredArp(0x8005));
    Store(StoredAib(0x8005));
    MirrorArp decoy = StoredArp(0);
    decoy.outIfIndex = 99;
    Store(decoy);
    AibRes decoyAib = StoredAib(0);
    decoyAib.aib2Id = 99;
    Store(decoyAib);
    const PortObserveCfg cfg = BothFamilies(1, 0x8005);
    RouteInfo out = Prefilled();
    const size_t calls = journal().mark();

    EXPECT_EQ(ERSPAN_GetRouteInfo(&cfg, &out), 0u);

    EXPECT_EQ(out.outIfIndex, 3u);
    EXPECT_EQ(out.aib2Id, 2001u);
    for (const char* read : {"MIRR_DB_ReadMirrMirrorArp", "MIRR_DB_ReadMirrAibRes"}) {
        const std::vector<sim::Call> reads = journal().calls(read, calls);
        ASSERT_EQ(reads.size(), 1u) << read;
        EXPECT_EQ(reads[0].values, (std::vector<uint64_t>{0x8005, kObIndex})) << read;
    }
}

// ---- Through the mirror core ----

class RouteInfoCoreTest : public RouteInfoTest {
protected:
    void SetUp() override
    {
        RouteInfoTest::SetUp();
        for (const sim::Vrf vrf : {sim::Vrf{0, 0}, sim::Vrf{5, 0}}) {
            sim::L3Service& l3 = mainBoard().l3();
            l3.addRoute(vrf, "10.9.0.0/16", {{sim::ipv4("10.1.0.1"), 10}});
            l3.setArp(vrf, 10, sim::ipv4("10.1.0.1"),
                      {sim::mac("00:11:22:33:44:55"), 0, 3, 0x0123, 0xA77});
        }
        mainBoard().l3().addInterface(10, 500);
        mainBoard().l3().addPort(3);
    }
};

TEST_F(RouteInfoCoreTest, ConfiguredPortAnswersFromItsRecordAndAibPair)
{
    PortObserveCfg cfg = V4Config(kObIndex, "10.9.0.9");
    cfg.sipV4 = sim::ipv4("192.0.2.1");
    ASSERT_EQ(chassis().core().addObservePort(cfg).addArp, 0u);

    const sim::RouteInfoAnswer answer = chassis().core().routeInfo(sim::kMainBoard, cfg);

    ASSERT_EQ(answer.result, 0u);
    EXPECT_EQ(answer.info.outIfIndex, 3u);
    EXPECT_EQ(answer.info.nhTag, 0x0123u);
    EXPECT_EQ(answer.info.vsiIndex, 500u);
    EXPECT_EQ(answer.info.nhAttr, 0xA77u);
    EXPECT_EQ(answer.info.isEcmp, 0u);
    EXPECT_EQ(answer.info.sipV4, cfg.sipV4);
    EXPECT_EQ(answer.info.dipV4, cfg.dipV4);
    EXPECT_EQ(answer.info.aib2Id, 2001u);
    EXPECT_EQ(answer.info.aib1Id, 1001u);
    EXPECT_EQ(answer.info.sipV6[0], sim::kRouteInfoFill);
    EXPECT_EQ(answer.info.reserved124[15], sim::kRouteInfoFill);
}

// The main board stores every AIB pair under vrId 0, while the query reads
// with the configuration's vrId: only vrId 0 configurations meet their pair.
TEST_F(RouteInfoCoreTest, NonZeroVrIdDoesNotMeetTheAibPairStoredUnderZero)
{
    const PortObserveCfg cfg = V4Config(kObIndex, "10.9.0.9", 5);
    ASSERT_EQ(chassis().core().addObservePort(cfg).addArp, 0u);
    const size_t sent = reports().mark();

    const sim::RouteInfoAnswer answer = chassis().core().routeInfo(sim::kMainBoard, cfg);

    EXPECT_EQ(answer.result, 0x1001u);
    EXPECT_EQ(ReportsSince(sent),
              Concat({CheckFailure(0x1001, kAibReadLabel), CheckFailure(0x1001, kAibLabel)}));
    EXPECT_EQ(answer.info.outIfIndex, 3u);
    EXPECT_EQ(answer.info.aib2Id, 0xA5A5A5A5u);
}

}  // namespace
