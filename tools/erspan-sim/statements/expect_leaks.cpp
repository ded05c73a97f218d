// SPDX-License-Identifier: Apache-2.0
// expect leaks none: no AIB a board holds or allocated without a stored AIB
// pair record that refers to it.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

struct ExpectLeaksStmt {
    std::vector<FieldCheck> checks{};
};

Action parse(Cursor& c, ParseContext&)
{
    ExpectLeaksStmt e;
    c.keyword("none");
    e.checks.push_back({"count", "0"});
    c.end();
    return e;
}

void run(Runner& runner, const Statement& s)
{
    compareOnEach(runner, s, "aib leaks", s.action.as<ExpectLeaksStmt>().checks,
                  [&](sim::Board& b) {
                      return Values{{"count", num(runner.chassis().unreferencedAibs(b).size())}};
                  });
}

}  // namespace

const StatementFamily& statementFamily_expect_leaks()
{
    static const StatementFamily kFamily{
        kExpectSection + 130,
        {
            {"expect leaks", "none", "expect leaks none",
             "No AIB held or allocated that no stored AIB pair record refers to.", BoardRule::Main,
             false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
