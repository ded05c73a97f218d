// SPDX-License-Identifier: Apache-2.0
// The scenario parser: text in, statements out, or the lines it could not
// read with what it expected there. A scenario is parsed whole before any of
// it runs. Each line's verb picks its row of the statement table, which says
// how the rest parses and what `on BOARD` means.
#ifndef ERSPAN_SIM_TOOL_PARSER_H
#define ERSPAN_SIM_TOOL_PARSER_H

#include <string>
#include <string_view>
#include <vector>

#include "statement.h"
#include "statements/route.h"

namespace erspan_sim {

// The most errors one file reports; parsing stops after them.
inline constexpr size_t kMaxParseErrors = 20;

struct ParseError {
    Origin origin{};
    std::string expected{};  // refused: the reason the statement is refused
    bool refused = false;    // it parses, but contradicts what the file said before
    uint32_t column = 0;     // of the word it is about, from 1; 0: the statement as a whole

    std::string reason() const;   // "expected ..." or the reason it is refused
    std::string where() const;    // "file:line" or "file:line:column"
    std::string message() const;  // where() + ": <statement>\n  " + reason()
};

struct ParseResult {
    Scenario scenario{};
    std::vector<ParseError> errors{};
    bool ok() const { return errors.empty(); }
};

// A file without a single statement is an error: a run of it would check nothing.
// Statements that contradict earlier ones are refused (consistency.h) unless
// the caller reads the file as something else than a scenario that runs.
enum class Contradictions { Refused, Ignored };
ParseResult parseScenario(const std::string& name, std::string_view text,
                          Contradictions contradictions = Contradictions::Refused);

// One line of a route file, "10.0.0.0/24 via 10.1.0.1 dev 10" (the words of
// `route add` after the verb, without vr/vrf). False with what was expected.
bool parseRouteLine(std::string_view line, RouteStmt& route, std::string& expected);

// One `observe add OB dip ADDR ...` line into the configuration it stands for,
// for any program that configures observe ports in these words. False with
// what was expected.
bool parseObserveAdd(std::string_view line, PortObserveCfg& cfg, std::string& expected);

}  // namespace erspan_sim

#endif
