// The scenario parser: text in, statements out, or the lines it could not
// read with what it expected there. A scenario is parsed whole before any of
// it runs.
#ifndef ERSPAN_SIM_TOOL_PARSER_H
#define ERSPAN_SIM_TOOL_PARSER_H

#include <string>
#include <string_view>
#include <vector>

#include "statement.h"

namespace erspan_sim {

struct ParseError {
    Origin origin{};
    std::string expected{};

    std::string message() const;  // "file:line: <statement>\n  expected ..."
};

struct ParseResult {
    Scenario scenario{};
    std::vector<ParseError> errors{};
    bool ok() const { return errors.empty(); }
};

ParseResult parseScenario(const std::string& name, std::string_view text);

// One line of a route file, "10.0.0.0/24 via 10.1.0.1 dev 10" (the words of
// `route add` after the verb, without vr/vrf). False with what was expected.
bool parseRouteLine(std::string_view line, RouteStmt& route, std::string& expected);

}  // namespace erspan_sim

#endif
