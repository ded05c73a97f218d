// SPDX-License-Identifier: Apache-2.0
// explain OB: why the last resolution of an observe index on each board went
// where it went, and how the board's record came to be what it is
// (explanation.cpp tells both).
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

struct ExplainStmt {
    uint32_t obIndex = 0;
};

Action parse(Cursor& c, ParseContext&)
{
    ExplainStmt e{c.u32("observe index")};
    c.end();
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const uint32_t obIndex = s.action.as<ExplainStmt>().obIndex;
    for (sim::Board* b : runner.targets(s)) {
        runner.printer().explain("ob " + num(obIndex) + " on " + b->name(),
                                 runner.explanation(*b, obIndex),
                                 runner.explanationRows(*b, obIndex));
    }
}

}  // namespace

const StatementFamily& statementFamily_explain()
{
    static const StatementFamily kFamily{
        kTellingSection + 20,
        {
            {"explain", "OB", "explain 7 on lpu1",
             "Why the last resolution of the observe index on the board went where it went: the\n"
             "matched route, each next hop with its verdict, the decision, what the refresh did.",
             BoardRule::Main, false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
