// The scenario parser: what a statement turns into, and what a line that
// does not parse reports.
#include <gtest/gtest.h>

#include "parser.h"

namespace {

using erspan_sim::parseScenario;

template <class T>
T only(const std::string& text) {
    const erspan_sim::ParseResult r = parseScenario("t.scn", text);
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].message());
    EXPECT_EQ(r.scenario.statements.size(), 1u);
    return std::get<T>(r.scenario.statements.at(0).action);
}

TEST(ScenarioParser, ObservePortCarriesEveryFieldTheLibraryReads) {
    const auto o = only<erspan_sim::ObserveStmt>(
        "observe add 31 vr 2 vrf 5 dip 10.9.0.9 sip 192.0.2.1 out 12 ecmp-mark 1 "
        "ecmp-inhibit 1 tag 0x20 hdr 7");
    EXPECT_EQ(o.cfg.obIndex, 31u);
    EXPECT_EQ(o.cfg.vrId, 2u);
    EXPECT_EQ(o.cfg.vrfIndex, 5u);
    EXPECT_EQ(o.cfg.dipV4, 0x0A090009u);
    EXPECT_EQ(o.cfg.sipV4, 0xC0000201u);
    EXPECT_EQ(o.cfg.outIfIndex, 12u);
    EXPECT_EQ(o.cfg.ecmpMark, 1u);
    EXPECT_EQ(o.cfg.ecmpInhibit, 1u);
    EXPECT_EQ(o.cfg.cfgTag, 0x20u);
    EXPECT_EQ(o.cfg.hdrParam, 7u);
    EXPECT_EQ(o.cfg.ipType, ERSPAN_IP_TYPE_V4);
}

TEST(ScenarioParser, IpTypeFollowsTheDestinationUnlessGiven) {
    EXPECT_EQ(only<erspan_sim::ObserveStmt>("observe add 1 dip 2001:db8::9").cfg.ipType, 2u);
    EXPECT_EQ(only<erspan_sim::ObserveStmt>("observe add 1 dip 2001:db8::9 type 3").cfg.ipType, 3u);
    EXPECT_EQ(only<erspan_sim::ObserveStmt>("observe add 1").cfg.ipType, 0u);
}

TEST(ScenarioParser, RouteKeepsNextHopsInOrderAndADevOnlyHopMakesItDirect) {
    const auto r = only<erspan_sim::RouteStmt>(
        "route add 10.9.0.0/16 vrf 3 via 10.1.0.1 dev 10 invalid nexthop via 10.2.0.1 dev 11");
    ASSERT_EQ(r.hops4.size(), 2u);
    EXPECT_EQ(r.vrf.vrfIndex, 3u);
    EXPECT_EQ(r.hops4[0].valid, 0u);
    EXPECT_EQ(r.hops4[1].ip, 0x0A020001u);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(only<erspan_sim::RouteStmt>("route add 10.1.0.0/24 dev 10").flags, sim::kRouteDirect);
    EXPECT_EQ(only<erspan_sim::RouteStmt>("route add 2001:db8::/32 via fe80::1 dev 10 kind 11")
                  .hops6.at(0)
                  .nhKind,
              11u);
}

TEST(ScenarioParser, OnNamesTheBoardsOfAStatement) {
    const erspan_sim::ParseResult r =
        parseScenario("t.scn", "board lpu1 role lpu\ntick 2 on main,lpu1\n");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.scenario.statements[1].boards, (std::vector<std::string>{"main", "lpu1"}));
}

TEST(ScenarioParser, ExpectedValuesAreWrittenAsFoundOnesAre) {
    const auto e = only<erspan_sim::ExpectStmt>(
        "expect record 7 mac 00:AA:bb:cc:dd:0e nh 2001:DB8:0::1 out 0x10");
    ASSERT_EQ(e.checks.size(), 4u);  // present, then the three named
    EXPECT_EQ(e.checks[1].want, "00:aa:bb:cc:dd:0e");
    EXPECT_EQ(e.checks[2].want, "2001:db8::1");
    EXPECT_EQ(e.checks[3].want, "16");
}

struct BadLine {
    const char* name;
    const char* text;
    const char* expected;  // contained in what the error says was expected
};

void PrintTo(const BadLine& bad, std::ostream* os) {
    *os << bad.text;
}

class UnparsableLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(UnparsableLine, NamesFileLineStatementAndWhatWasExpected) {
    const BadLine& bad = GetParam();
    const erspan_sim::ParseResult r = parseScenario("s.scn", std::string("# first\n") + bad.text);
    ASSERT_EQ(r.errors.size(), 1u) << bad.text;
    EXPECT_EQ(r.errors[0].origin.line, 2u);
    const std::string message = r.errors[0].message();
    EXPECT_EQ(message.rfind(std::string("s.scn:2: ") + bad.text, 0), 0u) << message;
    EXPECT_NE(r.errors[0].expected.find(bad.expected), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnparsableLine,
    ::testing::Values(
        BadLine{"UnknownStatement", "frobnicate 3", "a statement"},
        BadLine{"ShortMac", "neigh add 10.1.0.1 dev 10 lladdr 00:11 port 3", "MAC"},
        BadLine{"NeighbourWithoutPort", "neigh add 10.1.0.1 dev 10 lladdr 00:11:22:33:44:55",
                "lladdr MAC and port P"},
        BadLine{"BadAddress", "observe add 7 dip 10.9.0.300", "IPv4 address"},
        BadLine{"RouteWithoutNextHop", "route add 10.9.0.0/16", "at least one next hop"},
        BadLine{"UndeclaredBoard", "tick on lpu9", "a board declared earlier"},
        BadLine{"NewBoardWithoutRole", "board lpu1", "role R"},
        BadLine{"TrailingWord", "tick 3 now", "end of statement"},
        BadLine{"FaultWithoutMode", "fault MIRR_L3_BindArp code 7", "once, always or nth N"},
        BadLine{"FaultOnUnknownService", "fault MIRR_L3_BindArpp code 7 once",
                "a service the library calls"},
        BadLine{"UnknownRecordField", "expect record 7 colour 3", "resolved"},
        BadLine{"OpenQuote", "expect report \"no route", "closing double quote"},
        BadLine{"DynamicResourceBeyond31", "dynres add res 1 mirror 2 ob 32", "up to 31"}),
    [](const ::testing::TestParamInfo<BadLine>& row) { return row.param.name; });

TEST(ScenarioParser, EveryBadLineIsReportedAndNoneIsKept) {
    const erspan_sim::ParseResult r =
        parseScenario("s.scn", "port 3 up\nport 3 sideways\ntick\nlink x up\n");
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].origin.line, 2u);
    EXPECT_EQ(r.errors[1].origin.line, 4u);
}

TEST(ScenarioParser, RouteFileLineIsARouteAddWithoutTheVerb) {
    erspan_sim::RouteStmt route;
    std::string expected;
    ASSERT_TRUE(erspan_sim::parseRouteLine("10.0.0.0/24 via 10.1.0.1 dev 10", route, expected));
    EXPECT_EQ(route.prefix4.length, 24u);
    EXPECT_FALSE(erspan_sim::parseRouteLine("10.0.0.0/24 via 10.1.0.1", route, expected));
    EXPECT_NE(expected.find("dev"), std::string::npos);
}

}  // namespace
