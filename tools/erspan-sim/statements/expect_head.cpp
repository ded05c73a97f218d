// SPDX-License-Identifier: Apache-2.0
// expect head OB absent | FIELD VALUE...: the encapsulation head a board
// holds for the observe index.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

// Parses and runs a check of the head kept under one observe index. parse fills the index and the
// list of checks, and run hands them to compareOnEach with a function that fetches the head from a
// board. Whether the head exists is itself a check, so a missing head is compared like any other
// value and needs no path of its own.
struct ExpectHeadStmt {
    uint32_t obIndex = 0;
    std::vector<FieldCheck> checks{};  // present first
};

Action parse(Cursor& c, ParseContext&)
{
    ExpectHeadStmt e;
    e.obIndex = c.u32("observe index");
    presentOrFields(c, Thing::Head, e.checks);
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectHeadStmt>();
    compareOnEach(runner, s, "head " + num(e.obIndex), e.checks, [&](sim::Board& b) {
        const ArpHeadMsg* head = b.observe().head(e.obIndex);
        // The pointer becomes an optional copy here, and a null head becomes nullopt, which is how
        // absence reaches the comparison.
        return presentValues(head != nullptr ? std::optional<ArpHeadMsg>(*head) : std::nullopt);
    });
}

}  // namespace

const StatementFamily& statementFamily_expect_head()
{
    static const StatementFamily kFamily{
        kExpectSection + 160,
        {
            {"expect head", "OB absent | FIELD VALUE...",
             "expect head 7 mac 00:11:22:33:44:02 on lpu1",
             "The encapsulation head a board holds for the observe index, from the last table-sync\n"
             "21 it took in (fields: see encapsulation head).",
             BoardRule::Every, false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
