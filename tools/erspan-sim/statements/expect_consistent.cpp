// SPDX-License-Identifier: Apache-2.0
// expect consistent: every board's records, AIB pair records, bindings and
// programmed ports agree.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

// Expects that the targeted boards do not differ. parse stores one fixed check, that "differences"
// is "none", and run asks the runner for the differences of all targets together and compares them
// once, not board by board.
struct ExpectConsistentStmt {
    std::vector<FieldCheck> checks{};
};

Action parse(Cursor& c, ParseContext&)
{
    ExpectConsistentStmt e;
    e.checks.push_back({"differences", "none"});
    c.end();
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const std::vector<std::string> diffs = runner.differences(runner.targets(s));
    // "none" must match the text parse stored. With differences the string starts empty, so the
    // first gets no separator: two of them read "a; b".
    std::string found = diffs.empty() ? "none" : "";
    for (const std::string& d : diffs) {
        found += (found.empty() ? "" : "; ") + d;
    }
    compare(runner, s.origin, "differences between boards",
            s.action.as<ExpectConsistentStmt>().checks, {{"differences", found}});
}

}  // namespace

const StatementFamily& statementFamily_expect_consistent()
{
    static const StatementFamily kFamily{
        kExpectSection + 190,
        {
            {"expect consistent", "", "expect consistent",
             "Every board's records, AIB pair records, bindings and programmed ports agree.",
             BoardRule::Every, false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
