// SPDX-License-Identifier: Apache-2.0
// expect port OB [programmed | not-programmed] [FIELD VALUE...]: the
// observe port a board has programmed.
#include "statements/expect_port.h"

#include "statement_family.h"

namespace erspan_sim {
namespace {

// Checks the observe port programmed on a board. parse puts a programmed check first, with yes as
// the default when neither keyword is given, and then appends the field checks. run compares the
// list with portValues for the index.
Action parse(Cursor& c, ParseContext&)
{
    ExpectPortStmt e;
    e.obIndex = c.u32("observe index");
    if (c.accept("not-programmed")) {
        e.checks.push_back({"programmed", "no"});
    } else if (c.accept("programmed")) {
        // `programmed` alone, or as show writes it: programmed yes|no.
        const std::string_view w = c.peek();
        // The next word is only peeked at, so that a field name is not consumed as a value. In
        // "programmed out 4" the word is out, valued is false and the check becomes yes; in
        // "programmed no" yesNo reads the word and the check becomes no.
        const bool valued = w == "yes" || w == "no" || w == "1" || w == "0";
        e.checks.push_back({"programmed", !valued || c.yesNo("programmed value") ? "yes" : "no"});
    } else {
        e.checks.push_back({"programmed", "yes"});
    }
    fieldChecks(c, thingDecl(Thing::Port).fields, "programmed, not-programmed, ", e.checks);
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectPortStmt>();
    compareOnEach(runner, s, "port " + num(e.obIndex), e.checks,
                  [&](sim::Board& b) { return portValues(b, e.obIndex); });
}

}  // namespace

const StatementFamily& statementFamily_expect_port()
{
    static const StatementFamily kFamily{
        kExpectSection + 20,
        {
            {"expect port", "OB [programmed | not-programmed] [FIELD VALUE...]",
             "expect port 7 out 4 ecmp 1",
             "The programmed observe port (fields: see programmed port).", BoardRule::Every, false,
             parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
