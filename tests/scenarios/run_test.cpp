// SPDX-License-Identifier: Apache-2.0
// Running scenarios: what a long run holds, and what it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "interpreter.h"
#include "parser.h"

namespace {

const char* const kOnePort =
    "interface 10 vsi 500\n"
    "port 3 up\n"
    "route add 10.9.0.0/16 via 10.1.0.1 dev 10\n"
    "neigh add 10.1.0.1 dev 10 lladdr 00:11:22:33:44:01 port 3\n"
    "observe add 7 dip 10.9.0.9\n";

erspan_sim::RunResult runText(const std::string& text, erspan_sim::PrintOptions options = {}) {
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
TEST(ScenarioRun, ManyTicksHoldNoMoreThanAFew) {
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
TEST(ScenarioRun, JsonHoldingsAndShownTablesCarryEachThingInTheFieldTablesNames) {
    const erspan_sim::ParseResult parsed = erspan_sim::parseScenario(
        "t.scn", std::string("board lpu1 role lpu\n") + kOnePort +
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
    EXPECT_EQ(parts["record"]["out"], "3");
    EXPECT_EQ(parts["record"]["mac"], "00:11:22:33:44:01");
    EXPECT_EQ(parts["aib-pair"]["aib2"], "2001");
    EXPECT_EQ(parts["binding"]["aib2"], "2001");
    EXPECT_EQ(parts["port"]["programmed"], "yes");
    EXPECT_FALSE(parts.contains("head"));
    // Removed: only the port's entry is left, not programmed.
    EXPECT_EQ(holds[1]["state"], "port programmed no");
    EXPECT_EQ(holds[1]["parts"].size(), 1u);
    EXPECT_EQ(holds[1]["parts"]["port"]["programmed"], "no");
    // show: the same things as rows, one per line shown.
    ASSERT_EQ(shown["rows"].size(), shown["lines"].size());
    EXPECT_EQ(shown["rows"][0]["thing"], "configuration");
    EXPECT_EQ(shown["rows"][1]["thing"], "mirror-arp");
    EXPECT_EQ(shown["rows"][1]["fields"]["nh"], "10.1.0.1");
}

}  // namespace
