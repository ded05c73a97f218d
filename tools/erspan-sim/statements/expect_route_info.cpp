// SPDX-License-Identifier: Apache-2.0
// expect route-info OB [vr N] FIELD VALUE...: the answer the last
// route-info statement got for the observe port on a board.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

// Checks the answer that the last route-info query on a board got for one observe key. parse reads
// the key and at least one field check; run asks the runner for the answer kept under the board's
// name and that key. The query is not repeated here, so a route-info statement has to come first.
struct ExpectRouteInfoStmt {
    MirrorKey key{};
    std::vector<FieldCheck> checks{};
};

Action parse(Cursor& c, ParseContext&)
{
    ExpectRouteInfoStmt e;
    e.key = observeKey(c);
    const std::vector<FieldDecl>& fields = thingDecl(Thing::RouteInfo).fields;
    fieldChecks(c, fields, "", e.checks);
    // A statement without fields would have nothing to compare, so it is refused with the field
    // names as the hint.
    if (e.checks.empty()) {
        c.unexpected(fieldNames(fields));
    }
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectRouteInfoStmt>();
    compareOnEach(runner, s, "route info " + sim::keyText(e.key), e.checks, [&](sim::Board& b) {
        const RouteInfoView* answer = runner.lastRouteInfo(b.name(), e.key);
        return answer == nullptr ? Values{{"result", "no route-info query"}} : valuesOf(*answer);
    });
}

}  // namespace

const StatementFamily& statementFamily_expect_route_info()
{
    static const StatementFamily kFamily{
        kExpectSection + 50,
        {
            {"expect route-info", "OB [vr N] FIELD VALUE...", "expect route-info 7 out 3 aib2 2001",
             "The answer of the last route-info statement for the observe index (fields: see route\n"
             "info).",
             BoardRule::Main, false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
