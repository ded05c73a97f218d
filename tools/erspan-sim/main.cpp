// SPDX-License-Identifier: Apache-2.0
// erspan-sim: the switch simulator. Runs scenario files (or the built-in
// scenario) on a simulated chassis driving the ERSPAN library.
//
// Exit status: 0 every expectation met; 1 an expectation not met or a
// statement that could not be applied; 2 a usage error, a file that cannot
// be read or is not a scenario, or a scenario that does not parse (nothing
// of any file is run then); 128 + the signal when SIGINT or SIGTERM
// interrupted the run (what was told until then is kept).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "help.h"
#include "run_scenario.h"
#include "interrupt.h"
#include "man_page.h"
#include "parser.h"
#include "route_gen.h"
#include "source.h"
#include "text.h"

namespace {

constexpr int kUsageOrInput = 2;

struct Loaded {
    erspan_sim::Scenario scenario;
    std::string dir;
};

bool report(const erspan_sim::ParseResult& parsed, erspan_sim::Printer& printer)
{
    for (const erspan_sim::ParseError& e : parsed.errors) {
        printer.inputError(e.origin.file, e.origin.line, e.origin.text, e.reason(), e.column);
    }
    return parsed.ok();
}

// Reads and parses every file first; false (after telling every error) when one fails.
bool loadAll(const std::vector<std::string>& files, erspan_sim::Printer& printer,
             std::vector<Loaded>& out)
{
    bool ok = true;
    for (const std::string& file : files) {
        std::string text;
        std::string error;
        if (!erspan_sim::readScenarioFile(file, text, error)) {
            printer.inputError(erspan_sim::escapeText(file), 0, "", error);
            ok = false;
            continue;
        }
        erspan_sim::ParseResult parsed = erspan_sim::parseScenario(file, text);
        ok = report(parsed, printer) && ok;
        const std::filesystem::path parent = std::filesystem::path(file).parent_path();
        out.push_back({std::move(parsed.scenario), parent.empty() ? "." : parent.string()});
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{
        "erspan-sim: a simulated multi-board switch running the ERSPAN library.\n"
        "Runs scenario files (the built-in scenario without any) and tells what happens.\n"
        "The statements, the fields and the terms follow the options\n"
        "(also alone: erspan-sim --statements)."};
    app.footer("\n" + erspan_sim::statementHelp());
    std::vector<std::string> files;
    erspan_sim::PrintOptions print;
    bool statements = false;
    bool printBuiltin = false;
    bool man = false;
    uint32_t genRoutes = 0;
    app.add_option("FILE", files,
                   "scenario files, run one after the other, each on a fresh chassis");
    app.add_flag(
        "-v,--verbose", print.verbose,
        "also every entry point, mirror-core action, table-sync message and met expectation");
    app.add_flag("--trace", print.trace,
                 "also every service call the library makes, with its answer (implies -v)");
    app.add_flag("--json", print.json, "one JSON object per event (JSON lines), schema version 2");
    app.add_flag("-q,--quiet", print.quiet,
                 "print only failed expectations, errors and the summary");
    app.add_flag("--statements", statements, "print the statements, fields and terms, then exit");
    app.add_flag("--print-builtin", printBuiltin, "print the built-in scenario, then exit");
    app.add_flag("--man", man, "print this help as the manual page erspan-sim.1 (roff), then exit");
    app.add_option("--gen-routes", genRoutes,
                   "print N IPv4 routes as a route file for `load routes`, then exit")
        ->check(CLI::Range(1u, UINT32_MAX));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help is a ParseError that succeeds; every other one is a usage error.
        return app.exit(e) == 0 ? 0 : kUsageOrInput;
    }
    print.verbose = print.verbose || print.trace;

    if (man) {
        std::cout << erspan_sim::manPage(app);
        return 0;
    }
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

    erspan_sim::Printer printer(print, stdout, stderr);
    std::vector<Loaded> scenarios;
    if (files.empty()) {
        erspan_sim::ParseResult parsed =
            erspan_sim::parseScenario("builtin", erspan_sim::builtinScenario());
        if (!report(parsed, printer)) {
            return kUsageOrInput;
        }
        scenarios.push_back({std::move(parsed.scenario), "."});
    } else if (!loadAll(files, printer, scenarios)) {
        return kUsageOrInput;
    }

    size_t failures = 0;
    size_t inputErrors = 0;
    erspan_sim::catchInterrupts();
    for (const Loaded& l : scenarios) {
        const erspan_sim::RunResult r = erspan_sim::runScenario(l.scenario, l.dir, printer);
        if (r.interrupted != 0) {
            printer.interrupted(r.stoppedAt, erspan_sim::signalName(r.interrupted));
        }
        printer.summary(l.scenario.name, l.scenario.statements.size(), r.expectations, r.failures,
                        r.interrupted != 0);
        printer.flushOutput();
        failures += r.failures;
        inputErrors += r.inputErrors;
        if (r.interrupted != 0) {
            return 128 + r.interrupted;  // as a shell tells a process the signal ended
        }
    }
    if (inputErrors != 0) {
        return kUsageOrInput;
    }
    return failures == 0 ? 0 : 1;
}
