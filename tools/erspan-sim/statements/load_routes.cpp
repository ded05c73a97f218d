// SPDX-License-Identifier: Apache-2.0
// load routes FILE: a route file, one route a line, into the boards' tables.
#include "statement_family.h"

#include <chrono>

#include "parser.h"
#include "sim/board.h"
#include "source.h"
#include "statements/route.h"

namespace erspan_sim {
namespace {

// Reads a route file and applies its routes to the targeted boards. run first parses the whole
// file into a list and touches the boards only once the file has been read to its end, so a bad
// line leaves the tables unchanged. Problems with the file are reported through inputFail and end
// run early.
struct LoadRoutesStmt {
    std::string path{};
    sim::Vrf vrf{};
};

Action parse(Cursor& c, ParseContext&)
{
    LoadRoutesStmt l{std::string(c.word("route file")), {}};
    // The condition does the work: the loop goes on as long as acceptVrf takes something, and
    // c.end() then refuses the rest.
    while (grammar::acceptVrf(c, l.vrf)) {
    }
    c.end();
    return l;
}

void run(Runner& runner, const Statement& s)
{
    const auto& l = s.action.as<LoadRoutesStmt>();
    const auto start = std::chrono::steady_clock::now();
    // With the scenario in /tmp/s, fib.txt becomes /tmp/s/fib.txt, while /data/fib.txt is kept.
    const std::string path = l.path.front() == '/' ? l.path : runner.scenarioDir() + "/" + l.path;
    LineFile file;
    std::string error;
    if (!file.open(path, error)) {
        runner.inputFail(s.origin, "cannot read " + escapeText(path) + ": " + error);
        return;
    }
    std::vector<RouteStmt> routes;
    std::string line;
    std::string expected;
    while (file.next(line)) {
        // The carriage return counts as blank, so an empty line with a Windows line ending is
        // skipped too, and a comment may be indented.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        routes.emplace_back();
        if (!parseRouteLine(line, routes.back(), expected)) {
            runner.inputFail(s.origin, escapeText(path) + ":" + num(file.lineNo()) + ": " +
                                           echoText(line) + "\n  expected " + expected);
            return;
        }
        // Set after the line is parsed, so the statement's VRF replaces whatever the route held.
        routes.back().vrf = l.vrf;
    }
    // The loop also ends when reading fails; without this check the routes read so far would be
    // loaded as if the file were complete.
    if (!file.error().empty()) {
        runner.inputFail(s.origin,
                         escapeText(path) + ":" + num(file.lineNo()) + ": " + file.error());
        return;
    }
    if (routes.empty()) {
        runner.inputFail(s.origin, escapeText(path) + ": no routes in the file");
        return;
    }
    std::string names;
    for (sim::Board* b : runner.targets(s)) {
        for (const RouteStmt& r : routes) {
            applyRoute(runner, *b, r, s.origin);
        }
        names += (names.empty() ? "" : ", ") + b->name();
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The time only with -v: the default output is the same on every run.
    const bool verbose = runner.printer().options().verbose;
    runner.printer().note(
        "loaded " + num(routes.size()) + " routes into " + names +
        (verbose ? " in " + num(static_cast<uint64_t>(ms.count())) + " ms" : std::string()));
}

}  // namespace

const StatementFamily& statementFamily_load_routes()
{
    static const StatementFamily kFamily{
        kChassisSection + 140,
        {
            {"load routes", "FILE [vr N] [vrf N]", "load routes fib.txt",
             "Loads a route file: one route a line, as after route add (10.0.0.0/24 via 10.1.0.1 dev\n"
             "10); relative paths are taken from the scenario's folder. A file without routes is an\n"
             "error.",
             BoardRule::Every, true, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
