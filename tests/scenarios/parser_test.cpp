// SPDX-License-Identifier: Apache-2.0
// The scenario parser: what a statement turns into, and what a line that
// does not parse reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fields.h"
#include "parser.h"
#include "statement_table.h"
#include "statements/bus.h"
#include "statements/core.h"
#include "statements/expect_port.h"
#include "statements/expect_record.h"
#include "statements/observe.h"
#include "statements/outage.h"
#include "statements/route.h"
#include "statements/say.h"
#include "statements/switchover.h"
#include "statements/tick.h"
#include "text.h"

namespace {

using erspan_sim::parseScenario;

// Parses a text that must hold exactly one statement and returns that statement as T. It uses
// EXPECT because ASSERT cannot be used in a function that returns a value; at(0) then throws if
// nothing was parsed, instead of reading past the end.
template <class T>
T only(const std::string& text)
{
    const erspan_sim::ParseResult r = parseScenario("t.scn", text);
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].message());
    EXPECT_EQ(r.scenario.statements.size(), 1u);
    return r.scenario.statements.at(0).action.as<T>();
}

TEST(ScenarioParser, ObservePortCarriesEveryFieldTheLibraryReads)
{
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
    // No type was written, so this one comes from the IPv4 destination.
    EXPECT_EQ(o.cfg.ipType, ERSPAN_IP_TYPE_V4);
}

TEST(ScenarioParser, IpTypeFollowsTheDestinationUnlessGiven)
{
    // An IPv6 destination gives 2, an explicit type 3 is kept as written, and with neither a
    // destination nor a type the field stays 0.
    EXPECT_EQ(only<erspan_sim::ObserveStmt>("observe add 1 dip 2001:db8::9").cfg.ipType, 2u);
    EXPECT_EQ(only<erspan_sim::ObserveStmt>("observe add 1 dip 2001:db8::9 type 3").cfg.ipType, 3u);
    EXPECT_EQ(only<erspan_sim::ObserveStmt>("observe add 1").cfg.ipType, 0u);
}

// A route after the interfaces it names.
erspan_sim::RouteStmt routeOf(const std::string& text)
{
    // A route through an undeclared interface is refused, so both interfaces come first and the
    // route is the third statement, index 2.
    const erspan_sim::ParseResult r = parseScenario("t.scn", "interface 10\ninterface 11\n" + text);
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].message());
    EXPECT_EQ(r.scenario.statements.size(), 3u);
    return r.scenario.statements.at(2).action.as<erspan_sim::RouteStmt>();
}

TEST(ScenarioParser, RouteKeepsNextHopsInOrderAndADevOnlyHopMakesItDirect)
{
    // The word invalid belongs to the next hop it follows, here the first, and nexthop starts the
    // second one. An invalid hop is kept in the list with valid 0, not dropped.
    const auto r = routeOf(
        "route add 10.9.0.0/16 vrf 3 via 10.1.0.1 dev 10 invalid nexthop via 10.2.0.1 dev 11");
    ASSERT_EQ(r.hops4.size(), 2u);
    EXPECT_EQ(r.vrf.vrfIndex, 3u);
    EXPECT_EQ(r.hops4[0].valid, 0u);
    EXPECT_EQ(r.hops4[1].ip, 0x0A020001u);
    EXPECT_EQ(r.flags, 0u);
    // A hop with a device but no via address sets the direct flag; the route above, with gateways
    // on both hops, has flags 0.
    EXPECT_EQ(routeOf("route add 10.1.0.0/24 dev 10").flags, sim::kRouteDirect);
    EXPECT_EQ(routeOf("route add 2001:db8::/32 via fe80::1 dev 10 kind 11").hops6.at(0).nhKind,
              11u);
}

TEST(ScenarioParser, OnNamesTheBoardsOfAStatement)
{
    // lpu1 has to be declared before a statement may name it, while main exists without a
    // declaration. The names keep the order in which they were written.
    const erspan_sim::ParseResult r =
        parseScenario("t.scn", "board lpu1 role lpu\ntick 2 on main,lpu1\n");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.scenario.statements[1].on.names, (std::vector<std::string>{"main", "lpu1"}));
}

TEST(ScenarioParser, ExpectedValuesAreWrittenAsFoundOnesAre)
{
    // Expected values are brought into the form used for found ones, so the two can be compared as
    // text: the MAC in lower case, the IPv6 address shortened, 0x10 as the decimal 16.
    const auto e = only<erspan_sim::ExpectRecordStmt>(
        "expect record 7 mac 00:AA:bb:cc:dd:0e nh 2001:DB8:0::1 out 0x10");
    ASSERT_EQ(e.checks.size(), 4u);  // present, then the three named
    EXPECT_EQ(e.checks[1].want, "00:aa:bb:cc:dd:0e");
    EXPECT_EQ(e.checks[2].want, "2001:db8::1");
    EXPECT_EQ(e.checks[3].want, "16");
}

// One line that must not parse. The text stands alone in its scenario, so boards, interfaces and
// ports it mentions have not been declared, apart from main.
struct BadLine {
    const char* name;
    const char* text;
    const char* expected;  // contained in what the error says was expected
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadLine.
void PrintTo(const BadLine& bad, std::ostream* os)
{
    *os << bad.text;
}

class UnparsableLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(UnparsableLine, NamesFileLineStatementAndWhatWasExpected)
{
    const BadLine& bad = GetParam();
    const erspan_sim::ParseResult r = parseScenario("s.scn", std::string("# first\n") + bad.text);
    ASSERT_EQ(r.errors.size(), 1u) << bad.text;
    EXPECT_EQ(r.errors[0].origin.line, 2u);
    const std::string message = r.errors[0].message();
    // rfind with position 0 tests for a prefix, as it looks nowhere else in the message.
    EXPECT_EQ(message.rfind("s.scn:2", 0), 0u) << message;
    // The statement has to be echoed in full and end its line, so the explanation starts on a line
    // of its own.
    EXPECT_NE(message.find(std::string(": ") + bad.text + "\n"), std::string::npos) << message;
    EXPECT_NE(r.errors[0].expected.find(bad.expected), std::string::npos) << message;
}

// Each row has one thing wrong, so the expected fragment pins the error to that cause. Limits are
// tried just outside: ob 32 where 31 is the highest, nth 0 and zero ticks where counting starts at
// 1. A new row needs a unique name made of letters, digits or underscores, since it becomes part
// of the test name.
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
        BadLine{"DynamicResourceBeyond31", "dynres add res 1 mirror 2 ob 32", "up to 31"},
        BadLine{"OnForAStatementOfNoBoard", "observe add 7 dip 10.9.0.9 on main", "takes no `on`"},
        BadLine{"OnForTheSharedMemory", "expect memory outstanding 0 on main", "takes no `on`"},
        BadLine{"FaultOnTheZerothCall", "fault MIRR_L3_BindArp code 7 nth 0", "from 1"},
        BadLine{"TypeOfTheOtherFamily", "observe add 7 dip 2001:db8::9 type 1", "type 2 for IPv6"},
        BadLine{"AddressesOfTwoFamilies", "observe add 7 dip 10.9.0.9 sip 2001:db8::1",
                "same family"},
        BadLine{"UnknownEntryPoint", "expect result ERSPAN_Nope 0",
                "an entry point the mirror core calls"},
        BadLine{"CamelCaseFieldName", "expect record 7 nhIf 10", "nh-if"},
        BadLine{"UnknownSubVerb", "expect colour 7", "record, port"},
        BadLine{"ZeroTicks", "tick 0", "from 1"},
        BadLine{"BusFaultOfNoKind", "bus lose 4", "drop, duplicate, delay or reorder"},
        BadLine{"DelayWithoutTicks", "bus delay 4 on main", "\"ticks\""},
        BadLine{"DelayOfNoTick", "bus delay 4 ticks 0", "from 1"},
        BadLine{"RestartOfAnUndeclaredBoard", "restart lpu9", "a board declared earlier"},
        BadLine{"RestartOfTheMainBoard", "restart main", "switches over instead"},
        BadLine{"SwitchoverWithoutStandby", "switchover", "an SMB or CMB board"},
        BadLine{"SwitchoverToItself", "switchover to main", "other than the main board"},
        BadLine{"SwitchoverOnABoard", "switchover on main", "takes no `on`"},
        BadLine{"OutageOfNoService", "outage disk ticks 2", "memory or l3"},
        BadLine{"OutageOfNoTick", "outage l3 ticks 0", "from 1"},
        BadLine{"ReprogrammingNeitherOnNorOff", "core reprogram-on-sync maybe", "on or off"},
        BadLine{"HeadOfUnknownField", "expect head 7 colour 3", "absent, "},
        BadLine{"ExplainWithoutText", "expect explain 7", "the text a line of the explanation"},
        BadLine{"NoExplainWithACount", "expect no explain 7 \"ECMP\" count 2", "end of statement"},
        BadLine{"AllInAList", "tick on all,main", "all alone"}),
    [](const ::testing::TestParamInfo<BadLine>& row) { return row.param.name; });

// An error names the column of the word that does not fit, or just past the
// last word when the statement ends too early.
TEST(ScenarioParser, ErrorNamesTheColumnOfTheWord)
{
    // Columns count from 1 and include leading blanks: in "tick 3 now" the word now starts at 8,
    // and the two spaces before observe move its bad address to 21. The line ending in via has 25
    // characters and reports 27, where the next word would start after a space.
    const struct {
        const char* text;
        uint32_t column;
    } rows[] = {
        {"tick 3 now", 8},
        {"  observe add 7 dip 10.9.0.300", 21},
        {"route add 10.9.0.0/16 via", 27},
        {"neigh add 10.1.0.1 dev 10 lladdr 00:11 port 3", 34},
        {"route add 10.9.0.1/16 via 10.1.0.1 dev 10", 11},  // host bits
        {"route add 10.9.0/16 via 10.1.0.1 dev 10", 11},
        {"port 3 sideways", 8},
    };
    for (const auto& row : rows) {
        const erspan_sim::ParseResult r = parseScenario("k.scn", row.text);
        ASSERT_EQ(r.errors.size(), 1u) << row.text;
        EXPECT_EQ(r.errors[0].column, row.column) << r.errors[0].message();
        // where() is the file:line:column form; each text is a single line, so the line is 1
        // throughout.
        EXPECT_EQ(r.errors[0].where(), "k.scn:1:" + std::to_string(row.column));
    }
}

// What show writes, expect takes: programmed yes|no, a code as "0x1001 no
// record", a record's 0/1 fields as yes or no.
TEST(ScenarioParser, ExpectTakesValuesAsShowWritesThem)
{
    // The quotes keep the code and its name together as one value, since it contains spaces.
    const auto port = only<erspan_sim::ExpectPortStmt>(
        "expect port 7 programmed no result \"0x1001 no record\" ecmp yes");
    ASSERT_EQ(port.checks.size(), 3u);
    // The word stays "no" here, while ecmp, a 0/1 field, turns yes into "1": the stored form
    // follows the field, not the word that was typed.
    EXPECT_EQ(port.checks[0].want, "no");
    EXPECT_EQ(port.checks[1].want, "0x1001 no record");
    EXPECT_EQ(port.checks[2].want, "1");
    const auto record =
        only<erspan_sim::ExpectRecordStmt>("expect record 7 resolved yes direct no");
    // Index 0 holds the implicit check that the record is present, so the first named field is at
    // 1. The port statement above has no such extra check.
    EXPECT_EQ(record.checks.at(1).want, "1");
    EXPECT_EQ(record.checks.at(2).want, "0");
    // The code alone is not enough: 0x1001 with a name other than its own is refused, so a
    // mistyped name cannot pass unnoticed.
    const erspan_sim::ParseResult wrongName =
        parseScenario("w.scn", "expect port 7 result \"0x1001 failed\"");
    ASSERT_EQ(wrongName.errors.size(), 1u);
    EXPECT_NE(wrongName.errors[0].expected.find("as show writes it"), std::string::npos);
}

// A byte-order mark before the first statement is not part of it.
TEST(ScenarioParser, ByteOrderMarkIsSkipped)
{
    // The mark is the three bytes EF BB BF. A hex escape takes in as many hex digits as follow, so
    // this literal works only because t is not one; a statement starting with a letter from a to f
    // would need a split string.
    EXPECT_EQ(only<erspan_sim::TickStmt>("\xEF\xBB\xBFtick 2").count, 2u);
}

// A statement that contradicts or repeats an earlier one is refused at parse
// time with its file:line:column (of the word it is about) and the reason,
// and nothing runs.
struct Contradiction {
    // Each line parses by itself but conflicts with the lines before it, or with the main board
    // that exists from the start.
    const char* name;
    const char* before;  // the lines before it
    const char* text;
    const char* reason;  // contained in the reason
    uint32_t column;     // of the word the refusal is about
};

void PrintTo(const Contradiction& c, std::ostream* os)
{
    *os << c.text;
}

class ContradictingLine : public ::testing::TestWithParam<Contradiction> {};

TEST_P(ContradictingLine, IsRefusedWithItsLineAndTheReason)
{
    const Contradiction& row = GetParam();
    // Made a std::string so that the texts can be joined and its newlines counted.
    const std::string before = row.before;
    const erspan_sim::ParseResult r = parseScenario("c.scn", before + row.text + "\n");
    ASSERT_EQ(r.errors.size(), 1u) << row.text;
    // The line under test follows the preceding ones, so its number is their newline count plus
    // one. This holds only if before is empty or ends in a newline; otherwise the text would run
    // into the last line.
    const uint32_t line = static_cast<uint32_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    EXPECT_EQ(r.errors[0].origin.line, line);
    // Sets a refusal apart from a line that does not parse; the reason then comes from reason(),
    // while the unparsable lines are checked through expected.
    EXPECT_TRUE(r.errors[0].refused);
    EXPECT_EQ(r.errors[0].column, row.column);
    const std::string message = r.errors[0].message();
    // The message has to start with file, line, column and the statement itself, in that order.
    EXPECT_EQ(message.rfind("c.scn:" + std::to_string(line) + ":" + std::to_string(row.column) +
                                ": " + row.text,
                            0),
              0u)
        << message;
    EXPECT_NE(r.errors[0].reason().find(row.reason), std::string::npos) << message;
}

constexpr const char* kPort7 =
    "interface 10 vsi 500\nroute add 10.9.0.0/16 via 10.1.0.1 dev 10\n"
    "observe add 7 dip 10.9.0.9\n";

// The column points at the word in conflict, not at the statement: in "observe add 7" the index is
// at 13, and in a route line with two next hops the second interface is at 60. In the last row the
// route names no board and so applies to lpu1 too, where interface 10 was not declared.
INSTANTIATE_TEST_SUITE_P(
    Table, ContradictingLine,
    ::testing::Values(
        Contradiction{"NoMainBoardLeft", "", "board main role lpu", "without one", 17},
        Contradiction{"SecondMainBoard", "", "board smb1 role main", "would be a second", 17},
        Contradiction{"RoleChangedAfterPorts",
                      "board lpu1 role lpu\ninterface 10 vsi 500\nobserve add 7 dip 10.9.0.9\n",
                      "board lpu1 role smb", "its binding on \"lpu1\" would be left behind", 17},
        Contradiction{"ObserveIndexInUse", kPort7, "observe add 7 dip 10.9.0.8",
                      "observe 7 is in use since line 3", 13},
        Contradiction{"SecondRouteAdd", kPort7, "route add 10.9.0.0/16 via 10.1.0.2 dev 10",
                      "route replace changes a route", 11},
        Contradiction{"InterfaceBeforeItIsDeclared", "",
                      "route add 10.9.0.0/16 via 10.1.0.1 dev 10",
                      "interface 10, not declared on main", 40},
        Contradiction{"SecondNextHopBehindAnUndeclaredInterface", "interface 10 vsi 500\n",
                      "route add 10.9.0.0/16 via 10.1.0.1 dev 10 via 10.2.0.1 dev 11",
                      "interface 11, not declared on main", 60},
        Contradiction{"NeighbourBehindAnUndeclaredInterface", "interface 10 vsi 500\n",
                      "neigh add 10.1.0.1 dev 11 lladdr 00:11:22:33:44:01 port 3",
                      "interface 11, not declared on main", 24},
        Contradiction{"HostBehindAnUndeclaredInterface", "interface 10 vsi 500\n",
                      "host 10.2.0.1 dev 11 lladdr 00:11:22:33:44:02 port 4 on main",
                      "the host names interface 11", 19},
        Contradiction{"InterfaceOnlyOnAnotherBoard",
                      "board lpu1 role lpu\ninterface 10 vsi 500 on main\n",
                      "route add 10.9.0.0/16 via 10.1.0.1 dev 10", "not declared on lpu1", 40}),
    [](const ::testing::TestParamInfo<Contradiction>& row) { return row.param.name; });

// Guards against refusing too much: the parser has to follow what each statement undoes, not just
// remember what was once added.
TEST(ScenarioParser, WhatFollowsItsOwnUndoingIsNoContradiction)
{
    // route del frees the prefix for another add, and observe del frees index 7. smb1 may change
    // its role because no observe port exists yet, and declaring a new board after the ports is
    // allowed, unlike changing the role of an existing one.
    const erspan_sim::ParseResult r = parseScenario(
        "u.scn",
        "interface 10 vsi 500\nroute add 10.9.0.0/16 via 10.1.0.1 dev 10\n"
        "route replace 10.9.0.0/16 via 10.1.0.2 dev 10\nroute del 10.9.0.0/16\n"
        "route add 10.9.0.0/16 via 10.1.0.1 dev 10\nboard smb1 role smb\nboard smb1 role cmb\n"
        "observe add 7 dip 10.9.0.9\nobserve change 7 dip 10.9.0.8\nobserve del 7\n"
        "observe add 7 dip 10.9.0.9\nboard lpu1 role lpu\n");
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].message());
}

TEST(ScenarioParser, PrefixWithHostBitsIsRefused)
{
    const erspan_sim::ParseResult r =
        parseScenario("h.scn",
                      "interface 10 vsi 500\nroute add 10.9.0.1/16 via 10.1.0.1 dev 10\n"
                      "route add 2001:db8::1/32 via 2001:db8:1::1 dev 10\n");
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_NE(r.errors[0].expected.find("10.9.0.0/16 is its network"), std::string::npos)
        << r.errors[0].message();
    EXPECT_NE(r.errors[1].expected.find("2001:db8::/32 is its network"), std::string::npos)
        << r.errors[1].message();
}

TEST(ScenarioParser, OnAllMeansEveryBoardAndAListNamesEachOfIt)
{
    const erspan_sim::ParseResult r = parseScenario(
        "t.scn",
        "board smb1 role smb\nexpect sync 2 count 1 on all\nexpect port 7 out 3 on smb1,main\n");
    // The streamed text is evaluated only when the assertion fails, so errors[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(r.ok()) << r.errors[0].message();
    // The word all sets a flag and is no board name; a written list goes into names in its own
    // order.
    EXPECT_TRUE(r.scenario.statements[1].on.all);
    EXPECT_EQ(r.scenario.statements[2].on.names, (std::vector<std::string>{"smb1", "main"}));
}

TEST(ScenarioParser, SayKeepsOnAsText)
{
    // For say the rest of the line is text, so "on main" is not taken off as a list of boards the
    // way it is for tick.
    const auto s = only<erspan_sim::SayStmt>("say the port goes down on main");
    EXPECT_EQ(s.text, "the port goes down on main");
}

// Every example of the help parses, and as the statement it illustrates.
TEST(ScenarioParser, EveryHelpExampleParsesAsItsOwnStatement)
{
    // The loop variable has to be a reference: the last check compares the address of d with the
    // declaration the parser stored, and a copy would have a different address.
    for (const erspan_sim::StatementDecl& d : erspan_sim::statementTable()) {
        // The four declarations cover what the examples may refer to: boards lpu1 and smb1,
        // interfaces 10 and 11. An example naming something else fails here until it is declared
        // as well.
        const erspan_sim::ParseResult r = parseScenario(
            "help.scn", "board lpu1 role lpu\nboard smb1 role smb\ninterface 10\ninterface 11\n" +
                            std::string(d.example));
        ASSERT_TRUE(r.ok()) << d.example << ": " << r.errors[0].message();
        // The four lines in front plus the example, so an example has to be exactly one statement;
        // it sits at index 4.
        ASSERT_EQ(r.scenario.statements.size(), 5u) << d.example;
        EXPECT_EQ(r.scenario.statements[4].decl, &d) << d.example;
    }
}

TEST(ScenarioParser, BusFaultTakesItsKindIdTicksAndTimes)
{
    // An explicit times 0 is accepted and kept as 0, whereas leaving the word out, as in the
    // reorder line below, gives 1. The id is the number right after the kind.
    const auto delay = only<erspan_sim::BusStmt>("bus delay 21 ticks 3 times 0");
    EXPECT_EQ(delay.rule.kind, sim::SyncFaultKind::Delay);
    EXPECT_EQ(delay.rule.tableId, 21u);
    EXPECT_EQ(delay.rule.ticks, 3u);
    EXPECT_EQ(delay.rule.times, 0u);
    const auto reorder = only<erspan_sim::BusStmt>("bus reorder 6");
    EXPECT_EQ(reorder.rule.kind, sim::SyncFaultKind::Reorder);
    EXPECT_EQ(reorder.rule.times, 1u);
    EXPECT_TRUE(only<erspan_sim::BusStmt>("bus clear").clear);
}

// The parser follows the roles as the chassis will: the main board fails, the
// first SMB (else CMB) takes over, and the failed board is gone for good.
TEST(ScenarioParser, SwitchoverFailsTheMainBoardAndPromotesTheStandby)
{
    // cmb1 is declared first on purpose: smb1 must still be chosen, because an SMB goes before a
    // CMB whatever the order of declaration.
    const erspan_sim::ParseResult r =
        parseScenario("s.scn",
                      "board cmb1 role cmb\nboard smb1 role smb\nswitchover\nswitchover\n"
                      "tick on cmb1\n");
    ASSERT_TRUE(r.ok()) << r.errors[0].message();
    const auto& first = r.scenario.statements[2].action.as<erspan_sim::SwitchoverStmt>();
    EXPECT_EQ(first.failed, "main");
    EXPECT_EQ(first.to, "smb1");
    // The second switchover starts from the state the first one left: smb1 is now the main board
    // and fails, and only cmb1 remains to take over.
    const auto& second = r.scenario.statements[3].action.as<erspan_sim::SwitchoverStmt>();
    EXPECT_EQ(second.failed, "smb1");
    EXPECT_EQ(second.to, "cmb1");

    // After one switchover main can no longer be named, smb1 cannot be restarted because it is the
    // main board now, and main cannot be declared again under another role. Each of these lines
    // gives an error of its own, in order.
    const erspan_sim::ParseResult after =
        parseScenario("s.scn",
                      "board smb1 role smb\nswitchover\ntick on main\nrestart smb1\n"
                      "board main role lpu\n");
    ASSERT_EQ(after.errors.size(), 3u);
    EXPECT_NE(after.errors[0].expected.find("a board declared earlier"), std::string::npos);
    EXPECT_NE(after.errors[1].expected.find("the main board \"smb1\""), std::string::npos);
    EXPECT_NE(after.errors[2].expected.find("the main board that failed"), std::string::npos);
}

TEST(ScenarioParser, OutageAndReprogrammingTakeTheirWords)
{
    const auto o = only<erspan_sim::OutageStmt>("outage memory ticks 2");
    EXPECT_EQ(o.kind, sim::OutageKind::Memory);
    EXPECT_EQ(o.ticks, 2u);
    // Both words are tried, so a flag stuck at either value would show.
    EXPECT_TRUE(only<erspan_sim::CoreStmt>("core reprogram-on-sync on").reprogramOnRefreshSync);
    EXPECT_FALSE(only<erspan_sim::CoreStmt>("core reprogram-on-sync off").reprogramOnRefreshSync);
}

TEST(ScenarioParser, AFileWithoutStatementsIsAnError)
{
    // Covers both an empty text and one with only a comment and a blank line; either gives a
    // single error rather than an empty scenario that would seem to pass.
    for (const char* text : {"", "# only a comment\n\n"}) {
        const erspan_sim::ParseResult r = parseScenario("e.scn", text);
        ASSERT_EQ(r.errors.size(), 1u) << text;
        EXPECT_NE(r.errors[0].expected.find("at least one statement"), std::string::npos);
    }
}

TEST(ScenarioParser, ABinaryFileGivesBoundedEscapedErrors)
{
    std::string binary;
    for (int i = 0; i < 200; ++i) {
        // The length 14 is passed because the text contains a zero byte: without it the string
        // would end there and lose that byte and the newline. It counts 4 bytes, 8 for the space
        // and garbage, the zero and the newline, and has to change with the literal.
        binary += std::string("\x7f\x01\xff\xfe garbage\x00\n", 14);
    }
    // Ends the input with one overlong line without a newline, in addition to the 200 bad ones.
    binary += std::string(3 * erspan_sim::kMaxLineBytes, 'x');
    const erspan_sim::ParseResult r = parseScenario("b.scn", binary);
    // The extra entry is the closing note that parsing stopped; it comes after the kMaxParseErrors
    // real errors.
    ASSERT_EQ(r.errors.size(), erspan_sim::kMaxParseErrors + 1);
    EXPECT_NE(r.errors.back().expected.find("stopped after"), std::string::npos);
    for (const erspan_sim::ParseError& e : r.errors) {
        EXPECT_TRUE(erspan_sim::isCleanText(e.origin.text) && erspan_sim::isCleanText(e.expected))
            << e.message();
        // Limits the whole message, so neither a long line nor the escapes, which turn one byte
        // into four characters, can flood the output.
        EXPECT_LT(e.message().size(), 1000u);
    }
    EXPECT_EQ(r.errors[0].origin.text.rfind("\\x7f\\x01\\xff\\xfe garbage\\x00", 0), 0u)
        << r.errors[0].origin.text;
}

TEST(ScenarioParser, ALineLongerThanTheLimitIsRefusedAndEchoedShort)
{
    // The word say and its space push the line four bytes over the limit.
    const std::string line = "say " + std::string(erspan_sim::kMaxLineBytes, 'a');
    const erspan_sim::ParseResult r = parseScenario("l.scn", line);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].expected.find("at most"), std::string::npos);
    // The echo is cut, with room for at most three bytes beyond kMaxEchoBytes.
    EXPECT_LE(r.errors[0].origin.text.size(), erspan_sim::kMaxEchoBytes + 3);
}

TEST(ScenarioParser, TextThatIsNotUtf8IsEscapedOnce)
{
    // The lone byte e9 is not valid UTF-8 and is escaped, while the pair c3 a9 is a complete
    // character and stays. The tab is escaped as a control character even though it is valid
    // UTF-8.
    EXPECT_EQ(erspan_sim::escapeText("caf\xe9 caf\xc3\xa9 \t"), "caf\\xe9 caf\xc3\xa9 \\x09");
    // Escaping again changes nothing, because a backslash is not escaped itself. Text may
    // therefore pass through more than once, but an escape cannot be told from the same characters
    // typed by the user.
    EXPECT_EQ(erspan_sim::escapeText(erspan_sim::escapeText("a\x01")), "a\\x01");
    // The statement stores the escaped form, so whatever prints it later receives text without raw
    // bytes.
    const auto s = only<erspan_sim::SayStmt>("say \"caf\xe9\"");
    EXPECT_EQ(s.text, "caf\\xe9");
}

TEST(ScenarioParser, AnObserveAddLineParsesOnItsOwn)
{
    PortObserveCfg cfg{};
    std::string expected;
    // Returns success as a bool and gives its answers through the two references: the
    // configuration, or on failure what was expected.
    ASSERT_TRUE(erspan_sim::parseObserveAdd("observe add 9 dip 2001:db8::9 vr 1", cfg, expected))
        << expected;
    EXPECT_EQ(cfg.obIndex, 9u);
    EXPECT_EQ(cfg.vrId, 1u);
    EXPECT_EQ(cfg.ipType, ERSPAN_IP_TYPE_V6);
    // The type has to fit the address here too: type 2 with an IPv4 destination fails, and the
    // text names type 1 as the fitting one.
    EXPECT_FALSE(erspan_sim::parseObserveAdd("observe add 9 dip 10.9.0.9 type 2", cfg, expected));
    EXPECT_NE(expected.find("type 1"), std::string::npos) << expected;
    // Other forms of observe are turned down, even where they would be valid in a scenario.
    EXPECT_FALSE(erspan_sim::parseObserveAdd("observe del 9", cfg, expected));
}

TEST(ScenarioParser, EveryBadLineIsReportedAndNoneIsKept)
{
    const erspan_sim::ParseResult r =
        parseScenario("s.scn", "port 3 up\nport 3 sideways\ntick\nlink x up\n");
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].origin.line, 2u);
    EXPECT_EQ(r.errors[1].origin.line, 4u);
}

TEST(ScenarioParser, RouteFileLineIsARouteAddWithoutTheVerb)
{
    erspan_sim::RouteStmt route;
    std::string expected;
    // No interface 10 has been declared here and the line is accepted all the same; the check
    // against declared interfaces belongs to parsing a scenario.
    ASSERT_TRUE(erspan_sim::parseRouteLine("10.0.0.0/24 via 10.1.0.1 dev 10", route, expected));
    EXPECT_EQ(route.prefix4.length, 24u);
    // A gateway without a device is incomplete, and the error asks for the missing word.
    EXPECT_FALSE(erspan_sim::parseRouteLine("10.0.0.0/24 via 10.1.0.1", route, expected));
    EXPECT_NE(expected.find("dev"), std::string::npos);
}

}  // namespace

namespace {

// Tells whether a thing's field table holds exactly this name; case counts.
bool named(const erspan_sim::ThingDecl& thing, const std::string& name)
{
    for (const erspan_sim::FieldDecl& f : thing.fields) {
        if (f.name == name) {
            return true;
        }
    }
    return false;
}

// What show prints is what expect takes: every name a thing's values carry is
// a field of its table.
TEST(FieldTables, ShowAndExpectUseOneNamePerField)
{
    // The family is set because the values of a record depend on it. Both families are tried so
    // that the names particular to each are checked.
    MirrorArp v4{};
    v4.ipType = ERSPAN_IP_TYPE_V4;
    MirrorArp v6{};
    v6.ipType = ERSPAN_IP_TYPE_V6;
    PortObserveCfg cfg{};
    cfg.ipType = ERSPAN_IP_TYPE_V6;
    ArpHeadMsg head{};
    head.ipType = ERSPAN_IP_TYPE_V4;
    const erspan_sim::RouteInfoView info{0, RouteInfo{}, ERSPAN_IP_TYPE_V4};
    // Mind the crossed names: Thing::AibPair takes its values from an AibRes, and Thing::Binding
    // from an AibPair.
    const std::vector<std::pair<erspan_sim::Thing, erspan_sim::Values>> cases = {
        {erspan_sim::Thing::Record, erspan_sim::valuesOf(v4)},
        {erspan_sim::Thing::Record, erspan_sim::valuesOf(v6)},
        {erspan_sim::Thing::Config, erspan_sim::valuesOf(cfg)},
        {erspan_sim::Thing::AibPair, erspan_sim::valuesOf(AibRes{})},
        {erspan_sim::Thing::Binding, erspan_sim::valuesOf(AibPair{})},
        {erspan_sim::Thing::RouteInfo, erspan_sim::valuesOf(info)},
        {erspan_sim::Thing::Head, erspan_sim::valuesOf(head)},
    };
    for (const auto& [thing, values] : cases) {
        // Without this an empty list would pass, as the loop below would have nothing to check.
        ASSERT_FALSE(values.empty());
        for (const auto& [name, value] : values) {
            // Checks one direction only: each name shown must be in the table, while a table field
            // that these values do not carry goes unnoticed.
            EXPECT_TRUE(named(erspan_sim::thingDecl(thing), name))
                << erspan_sim::thingDecl(thing).name << ": " << name;
        }
    }
}

// An IPv4 answer shows IPv4 addresses only: the IPv6 bytes the library must
// leave alone are not the port's.
TEST(FieldTables, AThingShowsOnlyTheFieldsOfItsFamily)
{
    // Filled with a pattern so that IPv6 bytes, if shown by mistake, would appear as a5a5 in the
    // text. The IPv4 address is set after the fill, which would otherwise overwrite it.
    RouteInfo filled;
    std::memset(&filled, 0xA5, sizeof filled);
    filled.sipV4 = 0xC0000201u;
    const erspan_sim::Values v4 =
        erspan_sim::valuesOf(erspan_sim::RouteInfoView{0, filled, ERSPAN_IP_TYPE_V4});
    EXPECT_EQ(*erspan_sim::find(v4, "sip"), "192.0.2.1");
    EXPECT_EQ(erspan_sim::joined(v4).find("a5a5"), std::string::npos) << erspan_sim::joined(v4);
    // With a failure result the rest of the structure means nothing, so only the result may be
    // shown even though the fields are filled.
    const erspan_sim::Values refused =
        erspan_sim::valuesOf(erspan_sim::RouteInfoView{0x1001, filled, ERSPAN_IP_TYPE_V4});
    EXPECT_EQ(erspan_sim::joined(refused), "result=\"0x1001 no record\"");
}

}  // namespace
