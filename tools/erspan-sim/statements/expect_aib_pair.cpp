// SPDX-License-Identifier: Apache-2.0
// expect aib-pair OB absent | FIELD VALUE...: the AIB pair record a board
// stores for the observe index.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

struct ExpectAibPairStmt {
    uint32_t obIndex = 0;
    std::vector<FieldCheck> checks{};  // present first
};

Action parse(Cursor& c, ParseContext&)
{
    ExpectAibPairStmt e;
    e.obIndex = c.u32("observe index");
    presentOrFields(c, Thing::AibPair, e.checks);
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectAibPairStmt>();
    compareOnEach(runner, s, "aib-pair " + num(e.obIndex), e.checks,
                  [&](sim::Board& b) { return presentValues(aibPairOfIndex(b, e.obIndex)); });
}

}  // namespace

const StatementFamily& statementFamily_expect_aib_pair()
{
    static const StatementFamily kFamily{
        kExpectSection + 40,
        {
            {"expect aib-pair", "OB absent | FIELD VALUE...",
             "expect aib-pair 7 aib2 2001 aib1 1001",
             "The stored AIB pair record of an observe index (fields: see AIB pair record).",
             BoardRule::Every, false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
