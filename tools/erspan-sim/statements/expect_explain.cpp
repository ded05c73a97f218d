// SPDX-License-Identifier: Apache-2.0
// expect explain OB "TEXT" [count N] / expect no explain OB "TEXT": the
// lines of the observe index's explanation, as explain prints it, that
// contain TEXT.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

// Counts the lines of an observe index's explanation that contain a text, and checks that count on
// each targeted board. parseExplain serves both the plain and the `no` verb, with countTail making
// the count check from the flag. Both verbs then share run, which does not need to know which of
// them was written.
struct ExpectExplainStmt {
    uint32_t obIndex = 0;
    std::string text{};  // what the lines contain
    std::vector<FieldCheck> checks{};
};

ExpectExplainStmt parseExplain(Cursor& c, bool none)
{
    ExpectExplainStmt e;
    e.obIndex = c.u32("observe index");
    // The text is one word to the cursor, so the quotes are what lets it contain spaces. It is
    // copied into the record, which owns it from then on.
    e.text = std::string(c.word("the text a line of the explanation contains, in double quotes"));
    countTail(c, e.checks, none);
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectExplainStmt>();
    compareOnEach(runner, s,
                  "lines containing \"" + e.text + "\" of the explanation of ob " + num(e.obIndex),
                  e.checks, [&](sim::Board& b) {
                      // Counted afresh for each board, as the explanation is asked for per board.
                      uint64_t n = 0;
                      for (const std::string& line : runner.explanation(b, e.obIndex)) {
                          // Adds one for a matching line however often the text occurs in it: a
                          // line with TEXT twice counts 1. The match is exact, upper and lower
                          // case included.
                          n += line.find(e.text) != std::string::npos ? 1u : 0u;
                      }
                      return Values{{"count", num(n)}};
                  });
}

}  // namespace

const StatementFamily& statementFamily_expect_explain()
{
    // A row holds a plain function pointer that takes no flag, so each lambda fixes `none` for its
    // verb. They capture nothing, which is what lets them convert to that pointer.
    static const StatementFamily kFamily{
        kExpectSection + 170,
        {
            {"expect explain", "OB \"TEXT\" [count N]", "expect explain 7 \"decision: ECMP\"",
             "Lines of the explanation of the observe index (as explain prints it) that contain\n"
             "TEXT: at least one, or exactly N.",
             BoardRule::Main, false,
             [](Cursor& c, ParseContext&) -> Action { return parseExplain(c, false); }, run},
            {"expect no explain", "OB \"TEXT\"", "expect no explain 7 \"handed to learning\"",
             "No line of the explanation contains TEXT.", BoardRule::Main, false,
             [](Cursor& c, ParseContext&) -> Action { return parseExplain(c, true); }, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
