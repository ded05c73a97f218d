// SPDX-License-Identifier: Apache-2.0
// expect aibs [allocated N] [held N] [bound N]: how many AIBs a board has
// allocated, held and bound.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

// Checks how many AIBs a board has allocated, held and bound. parse collects a check for each
// count the line names, and run supplies all three counts for compareOnEach to hold against them.
struct ExpectAibsStmt {
    std::vector<FieldCheck> checks{};
};

Action parse(Cursor& c, ParseContext&)
{
    ExpectAibsStmt e;
    fieldChecks(c,
                {{"allocated", ValueKind::Number, ""},
                 {"held", ValueKind::Number, ""},
                 {"bound", ValueKind::Number, ""}},
                "", e.checks);
    // A bare `expect aibs` would check nothing and so could not fail; it is refused.
    if (e.checks.empty()) {
        c.unexpected("allocated N, held N or bound N");
    }
    return e;
}

void run(Runner& runner, const Statement& s)
{
    compareOnEach(runner, s, "aibs", s.action.as<ExpectAibsStmt>().checks, [](sim::Board& b) {
        // These names must match the ones parse gives to fieldChecks, since a check finds its
        // value by name. Each count is the size of the board's own collection, turned into text by
        // num.
        return Values{{"allocated", num(b.aib().allocated().size())},
                      {"held", num(b.aib().held().size())},
                      {"bound", num(b.aib().bindings().size())}};
    });
}

}  // namespace

const StatementFamily& statementFamily_expect_aibs()
{
    static const StatementFamily kFamily{
        kExpectSection + 120,
        {
            {"expect aibs", "[allocated N] [held N] [bound N]", "expect aibs allocated 0",
             "How many AIBs the board has allocated, held and bound.", BoardRule::Main, false,
             parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
