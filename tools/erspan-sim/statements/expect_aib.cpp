// SPDX-License-Identifier: Apache-2.0
// expect aib OB bound|unbound [FIELD VALUE...]: the AIB pair a board has
// bound to the observe index.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

// Checks the AIB pair bound to an observe index on each targeted board. parse turns the line into
// a list of field checks, and run hands compareOnEach that list and a function that reads the
// board's binding values.
struct ExpectAibStmt {
    uint32_t obIndex = 0;
    std::vector<FieldCheck> checks{};  // bound first
};

Action parse(Cursor& c, ParseContext&)
{
    ExpectAibStmt e;
    e.obIndex = c.u32("observe index");
    const std::string_view state = c.word("bound or unbound");
    if (state != "bound" && state != "unbound") {
        c.unexpected("bound or unbound");
    }
    // The state word becomes a check like the others: `expect aib 7 bound aib2 2001` gives bound
    // "yes", then the aib2 check. fieldChecks appends to the same list, so this push comes first.
    e.checks.push_back({"bound", state == "bound" ? "yes" : "no"});
    fieldChecks(c, thingDecl(Thing::Binding).fields, "", e.checks);
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectAibStmt>();
    // The lambda holds e by reference, which lasts because the record belongs to the statement.
    compareOnEach(runner, s, "aib " + num(e.obIndex), e.checks,
                  [&](sim::Board& b) { return bindingValues(b, e.obIndex); });
}

}  // namespace

const StatementFamily& statementFamily_expect_aib()
{
    static const StatementFamily kFamily{
        kExpectSection + 30,
        {
            {"expect aib", "OB bound|unbound [FIELD VALUE...]",
             "expect aib 7 bound aib2 2001 on lpu1",
             "The AIB pair bound to an observe index (fields: see binding).", BoardRule::Every,
             false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
