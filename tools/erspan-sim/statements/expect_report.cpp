// SPDX-License-Identifier: Apache-2.0
// expect report "TEXT" [count N] / expect no report "TEXT": the reports of
// the last step whose text contains TEXT.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

// Counts the reports of the last step that contain a given text and compares the count.
// parseReport serves both forms of the statement, and its none flag tells countTail which one is
// being read. run takes the reports from the step's mark onward, filters them by text and by
// board, and compares the number left.
struct ExpectReportStmt {
    std::string text{};  // what the report's text contains
    std::vector<FieldCheck> checks{};
};

ExpectReportStmt parseReport(Cursor& c, bool none)
{
    ExpectReportStmt e;
    // The word is copied, so the record does not depend on the cursor's text after parsing.
    e.text = std::string(c.word("the text a report contains, in double quotes"));
    countTail(c, e.checks, none);
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectReportStmt>();
    const std::vector<std::string> from = runner.fromBoards(s);
    uint64_t n = 0;
    for (const sim::Report& r : runner.chassis().reports().since(runner.stepReports())) {
        // This is a case-sensitive substring search: "up" also finds a report that says "not up".
        if (r.text.find(e.text) != std::string::npos && fromOneOf(from, r.board)) {
            ++n;
        }
    }
    compare(runner, s.origin,
            "reports containing \"" + e.text + "\"" + fromText(from) + " in the last step",
            e.checks, {{"count", num(n)}});
}

}  // namespace

const StatementFamily& statementFamily_expect_report()
{
    static const StatementFamily kFamily{
        kExpectSection + 80,
        {
            {"expect report", "\"TEXT\" [count N]", "expect report \"not up\"",
             "Reports of the last step whose text contains TEXT: at least one, or exactly N.",
             BoardRule::From, false,
             [](Cursor& c, ParseContext&) -> Action { return parseReport(c, false); }, run},
            {"expect no report", "\"TEXT\"", "expect no report \"failed\"", "No such report.",
             BoardRule::From, false,
             [](Cursor& c, ParseContext&) -> Action { return parseReport(c, true); }, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
