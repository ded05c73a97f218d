// erspan-sim: the switch simulator. Runs scenario files (or the built-in
// scenario) on a simulated chassis driving the ERSPAN library.
//
// Exit status: 0 every expectation met; 1 an expectation not met or a
// statement that could not be applied; 2 a scenario that does not parse
// (nothing of any file is run then).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "help.h"
#include "interpreter.h"
#include "parser.h"
#include "route_gen.h"

namespace {

struct Loaded {
    erspan_sim::Scenario scenario;
    std::string dir;
};

// Parses every file first; false (after printing every error) when one fails.
bool loadAll(const std::vector<std::string>& files, std::vector<Loaded>& out) {
    bool ok = true;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << file << ": cannot read\n";
            ok = false;
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        erspan_sim::ParseResult parsed = erspan_sim::parseScenario(file, text.str());
        for (const erspan_sim::ParseError& e : parsed.errors) {
            std::cerr << e.message() << "\n";
        }
        ok = ok && parsed.ok();
        const std::filesystem::path parent = std::filesystem::path(file).parent_path();
        out.push_back({std::move(parsed.scenario), parent.empty() ? "." : parent.string()});
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "erspan-sim: a simulated multi-board switch running the ERSPAN library.\n"
        "Runs scenario files (the built-in scenario without any) and tells what happens.\n"
        "Every statement of a scenario, with an example, follows the options\n"
        "(also alone: erspan-sim --statements)."};
    app.footer("\n" + erspan_sim::statementHelp());
    std::vector<std::string> files;
    erspan_sim::PrintOptions print;
    bool statements = false;
    bool printBuiltin = false;
    uint32_t genRoutes = 0;
    app.add_option("FILE", files, "scenario files, run one after the other, each on a fresh chassis");
    app.add_flag("--trace", print.trace, "also print every service call the library makes");
    app.add_flag("--json", print.json, "one JSON object per event (JSON lines)");
    app.add_flag("-q,--quiet", print.quiet, "print only failed expectations and the summary");
    app.add_flag("--statements", statements, "print every statement with an example, then exit");
    app.add_flag("--print-builtin", printBuiltin, "print the built-in scenario, then exit");
    app.add_option("--gen-routes", genRoutes,
                   "print N IPv4 routes as a route file for `load routes`, then exit");
    CLI11_PARSE(app, argc, argv);

    if (statements) {
        std::cout << erspan_sim::statementHelp();
        return 0;
    }
    if (printBuiltin) {
        std::cout << erspan_sim::builtinScenario();
        return 0;
    }
    if (genRoutes != 0) {
        erspan_sim::writeRoutes(std::cout, genRoutes);
        return 0;
    }

    std::vector<Loaded> scenarios;
    if (files.empty()) {
        erspan_sim::ParseResult parsed =
            erspan_sim::parseScenario("builtin", erspan_sim::builtinScenario());
        for (const erspan_sim::ParseError& e : parsed.errors) {
            std::cerr << e.message() << "\n";
        }
        if (!parsed.ok()) {
            return 2;
        }
        scenarios.push_back({std::move(parsed.scenario), "."});
    } else if (!loadAll(files, scenarios)) {
        return 2;
    }

    erspan_sim::Printer printer(print, stdout);
    size_t failures = 0;
    for (const Loaded& l : scenarios) {
        const erspan_sim::RunResult r = erspan_sim::runScenario(l.scenario, l.dir, printer);
        printer.summary(l.scenario.name, l.scenario.statements.size(), r.expectations, r.failures);
        failures += r.failures;
    }
    return failures == 0 ? 0 : 1;
}
