// SPDX-License-Identifier: Apache-2.0
// Running scenarios: what a long run holds, and what it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fields.h"
#include "run_scenario.h"
#include "parser.h"

namespace {

const char* const kOnePort =
    "interface 10 vsi 500\n"
    "port 3 up\n"
    "route add 10.9.0.0/16 via 10.1.0.1 dev 10\n"
    "neigh add 10.1.0.1 dev 10 lladdr 00:11:22:33:44:01 port 3\n"
    "observe add 7 dip 10.9.0.9\n";

erspan_sim::RunResult runText(const std::string& text, erspan_sim::PrintOptions options = {})
{
    const erspan_sim::ParseResult parsed = erspan_sim::parseScenario("t.scn", text);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.errors[0].message());
    std::FILE* sink = std::fopen("/dev/null", "w");
    erspan_sim::Printer printer(options, sink, sink);
    const erspan_sim::RunResult r = erspan_sim::runScenario(parsed.scenario, ".", printer);
    std::fclose(sink);
    return r;
}

// A long tick keeps what its last cycle did, no more: the journal, the bus and
// the reports hold as much after 2000 cycles as after 20.
TEST(ScenarioRun, ManyTicksHoldNoMoreThanAFew)
{
    const erspan_sim::RunResult few = runText(std::string(kOnePort) + "tick 20\nport 4 up\n");
    const erspan_sim::RunResult many = runText(std::string(kOnePort) + "tick 2000\nport 4 up\n");
    EXPECT_GT(few.peakHeld, 0u);
    EXPECT_EQ(many.peakHeld, few.peakHeld);
    erspan_sim::PrintOptions trace;
    trace.trace = true;
    trace.verbose = true;
    const erspan_sim::RunResult traced =
        runText(std::string(kOnePort) + "tick 2000\nport 4 up\n", trace);
    EXPECT_EQ(traced.peakHeld, few.peakHeld);
}

// --json tells what a board holds, and what show shows, thing by thing in the
// names expect uses, so that a script reads fields instead of taking text apart.
TEST(ScenarioRun, JsonHoldingsAndShownTablesCarryEachThingInTheFieldTablesNames)
{
    const erspan_sim::ParseResult parsed =
        erspan_sim::parseScenario("t.scn", std::string("board lpu1 role lpu\n") + kOnePort +
                                               "show records on lpu1\nobserve del 7\n");
    ASSERT_TRUE(parsed.ok());
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    erspan_sim::PrintOptions options;
    options.json = true;
    erspan_sim::Printer printer(options, out, out);
    erspan_sim::runScenario(parsed.scenario, ".", printer);
    std::rewind(out);
    std::vector<nlohmann::json> holds;
    nlohmann::json shown;
    char line[8192];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "holds" && event["board"] == "lpu1") {
            holds.push_back(event);
        }
        if (event["event"] == "show") {
            shown = event;
        }
    }
    std::fclose(out);
    ASSERT_EQ(holds.size(), 2u);
    const nlohmann::json& parts = holds[0]["parts"];
    // Typed: numbers as numbers, yes/no as booleans, codes as numbers, text as text.
    EXPECT_EQ(parts["record"]["out"], 3);
    EXPECT_EQ(parts["record"]["mac"], "00:11:22:33:44:01");
    EXPECT_EQ(parts["aib-pair"]["aib2"], 2001);
    EXPECT_EQ(parts["binding"]["aib2"], 2001);
    EXPECT_EQ(parts["port"]["programmed"], true);
    EXPECT_EQ(parts["port"]["result"], 0);
    EXPECT_EQ(parts["port"]["origin"], "add");
    EXPECT_FALSE(parts.contains("head"));
    // Removed: only the port's entry is left, not programmed.
    EXPECT_EQ(holds[1]["state"], "port programmed no");
    EXPECT_EQ(holds[1]["parts"].size(), 1u);
    EXPECT_EQ(holds[1]["parts"]["port"]["programmed"], false);
    // show: the same things as rows, one per line shown.
    ASSERT_EQ(shown["rows"].size(), shown["lines"].size());
    EXPECT_EQ(shown["rows"][0]["thing"], "configuration");
    EXPECT_EQ(shown["rows"][1]["thing"], "mirror-arp");
    EXPECT_EQ(shown["rows"][1]["fields"]["nh"], "10.1.0.1");
}

}  // namespace

namespace {

// Every event of a --json run of the text.
std::vector<nlohmann::json> jsonEvents(const std::string& text)
{
    const erspan_sim::ParseResult parsed = erspan_sim::parseScenario("j.scn", text);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.errors[0].message());
    std::FILE* out = std::tmpfile();
    erspan_sim::PrintOptions options;
    options.json = true;
    options.trace = true;
    options.verbose = true;
    erspan_sim::Printer printer(options, out, out);
    erspan_sim::runScenario(parsed.scenario, ".", printer);
    std::rewind(out);
    std::vector<nlohmann::json> events;
    std::string line;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        events.push_back(nlohmann::json::parse(line));
        line.clear();
    }
    std::fclose(out);
    return events;
}

const nlohmann::json* firstRow(const std::vector<nlohmann::json>& events, const std::string& what,
                               const std::string& thing)
{
    for (const nlohmann::json& e : events) {
        if (e.contains("what") && e["what"].get<std::string>().rfind(what, 0) == 0) {
            for (const nlohmann::json& row : e["rows"]) {
                if (row["thing"] == thing) {
                    return &row["fields"];
                }
            }
        }
    }
    return nullptr;
}

}  // namespace

// A name has one kind in every table, so that --json types it the same way everywhere.
TEST(ScenarioRun, EveryFieldNameHasOneKind)
{
    for (const erspan_sim::ThingDecl& t : erspan_sim::things()) {
        for (const erspan_sim::FieldDecl& f : t.fields) {
            const erspan_sim::ValueKind* kind = erspan_sim::kindOfField(f.name);
            ASSERT_NE(kind, nullptr) << f.name;
            EXPECT_EQ(*kind, f.kind) << t.name << " " << f.name;
        }
    }
}

// Schema version 2: the scenario says so, a yes/no service answers a boolean,
// and route get, show routes|links|interfaces|neigh and explain carry typed rows.
TEST(ScenarioRun, JsonVersion2CarriesTypedRowsForEveryView)
{
    const std::vector<nlohmann::json> events =
        jsonEvents(std::string(kOnePort) +
                   "route get 10.9.0.9\nshow routes\nshow links\nshow interfaces\n"
                   "show neigh\nexplain 7\n");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["schema"], 2);
    bool predicate = false;
    for (const nlohmann::json& e : events) {
        if (e["event"] == "call" && e["name"] == "MIRR_IFM_IsIfIndexLinkUp") {
            EXPECT_EQ(e["result"], true);
            EXPECT_FALSE(e.contains("code"));
            predicate = true;
        }
    }
    EXPECT_TRUE(predicate);
    const nlohmann::json* hop = firstRow(events, "route get", "next-hop");
    ASSERT_NE(hop, nullptr);
    EXPECT_EQ((*hop)["dev"], 10);
    EXPECT_EQ((*hop)["up"], true);
    EXPECT_EQ((*hop)["mac"], "00:11:22:33:44:01");
    const nlohmann::json* route = firstRow(events, "main board main", "route");
    ASSERT_NE(route, nullptr);
    EXPECT_EQ((*route)["prefix"], "10.9.0.0/16");
    EXPECT_EQ((*route)["hops"], 1);
    ASSERT_NE(firstRow(events, "main board main", "link"), nullptr);
    EXPECT_EQ((*firstRow(events, "main board main", "interface"))["vsi"], 500);
    EXPECT_EQ((*firstRow(events, "main board main", "neighbour"))["family"], "arp");
    const nlohmann::json* record = firstRow(events, "ob 7 on main", "record");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((*record)["by"], "own");
    EXPECT_EQ((*record)["written-at"], 5);
    EXPECT_EQ((*record)["deleted"], false);
    const nlohmann::json* verdict = firstRow(events, "ob 7 on main", "next-hop");
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ((*verdict)["index"], 1);
    EXPECT_EQ((*verdict)["via"], "10.1.0.1");
    EXPECT_EQ((*verdict)["accepted"], true);
    ASSERT_NE(firstRow(events, "ob 7 on main", "decision"), nullptr);
}

namespace {

// A shown line "THING name=value name="a value" ..." as the thing and its field names.
std::pair<std::string, std::vector<std::string>> thingAndNames(const std::string& line)
{
    std::pair<std::string, std::vector<std::string>> out;
    size_t at = line.find(' ');
    out.first = line.substr(0, at);
    while (at != std::string::npos && at < line.size()) {
        const size_t start = at + 1;
        const size_t equals = line.find('=', start);
        if (equals == std::string::npos) {
            break;
        }
        out.second.push_back(line.substr(start, equals - start));
        at = line[equals + 1] == '"' ? line.find(' ', line.find('"', equals + 2))
                                     : line.find(' ', equals);
    }
    return out;
}

}  // namespace

// The board views' lines are their rows: the thing, then its fields under the
// names the rows carry (and expect takes).
TEST(ScenarioRun, BoardViewLinesNameTheirThingsAndFieldsAsTheRowsDo)
{
    const std::vector<nlohmann::json> events = jsonEvents(
        std::string("board smb1 role smb\n") + kOnePort +
        "dynres add res 1 mirror 0x131 ob 31\nshow records\nshow aibs\nshow ports\nshow boards\n");
    size_t views = 0;
    for (const nlohmann::json& e : events) {
        if (e["event"] != "show") {
            continue;
        }
        ++views;
        ASSERT_EQ(e["lines"].size(), e["rows"].size()) << e["what"];
        for (size_t i = 0; i < e["lines"].size(); ++i) {
            auto [thing, names] = thingAndNames(e["lines"][i].get<std::string>());
            const nlohmann::json& row = e["rows"][i];
            EXPECT_EQ(thing, row["thing"]) << e["lines"][i];
            std::vector<std::string> rowNames;
            for (const auto& [name, value] : row["fields"].items()) {
                rowNames.push_back(name);
            }
            std::sort(names.begin(), names.end());  // the rows read back sorted by name
            EXPECT_EQ(names, rowNames) << e["lines"][i];
        }
    }
    EXPECT_EQ(views, 8u);  // four views of two boards
    // A port without a head shows the MAC expect port reads: the record's.
    const nlohmann::json* port = firstRow(events, "main board main", "port");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ((*port)["mac"], "00:11:22:33:44:01");
    EXPECT_EQ((*firstRow(events, "smb board smb1", "table-sync"))["applied"], 2);
}

// show bus counts as they read: one outage, one delivery, no "of every".
TEST(ScenarioRun, ShowBusCountsReadRight)
{
    const std::vector<nlohmann::json> events = jsonEvents(
        "board lpu1 role lpu\n"
        "bus drop 4 on lpu1\nbus duplicate 2 times 2 on lpu1\nbus reorder 5 times 0 on lpu1\n"
        "outage l3 ticks 1 on lpu1\nshow bus\n"
        "outage memory ticks 1 on lpu1\nshow bus\n");
    std::vector<std::vector<std::string>> shown;
    for (const nlohmann::json& e : events) {
        if (e["event"] == "show") {
            shown.push_back(e["lines"].get<std::vector<std::string>>());
        }
    }
    ASSERT_EQ(shown.size(), 2u);
    const std::vector<std::string>& first = shown[0];
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[0], "chassis tick 0; 1 outage in progress");
    EXPECT_EQ(first[2], "rule: drop table-sync 4 to lpu1, 0 of 1 delivery taken");
    EXPECT_EQ(first[3], "rule: duplicate table-sync 2 to lpu1, 0 of 2 deliveries taken");
    EXPECT_EQ(first[4], "rule: reorder table-sync 5 to lpu1, 0 deliveries taken");
    EXPECT_EQ(shown[1][0], "chassis tick 0; 2 outages in progress");
}
