// Running scenarios: what a long run holds, and what it prints.
#include <gtest/gtest.h>

#include <cstdio>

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

}  // namespace
