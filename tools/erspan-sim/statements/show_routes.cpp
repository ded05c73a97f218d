// SPDX-License-Identifier: Apache-2.0
// show routes: each board's route tables, a route a line as route add takes it.
#include <algorithm>

#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

Shown routes(sim::Board& b)
{
    const sim::L3Service& l3 = b.l3();
    std::vector<RouteShown> routes;
    for (const auto& [vrf, fib] : l3.fib4s()) {
        fib.forEach([&](const sim::Route4& r) { routes.push_back(routeShown(r, vrf)); });
    }
    for (const auto& [vrf, fib] : l3.fib6s()) {
        fib.forEach([&](const sim::Route6& r) { routes.push_back(routeShown(r, vrf)); });
    }
    std::sort(routes.begin(), routes.end());  // the tables hash: sorted, every run alike
    Shown shown;
    for (RouteShown& r : routes) {
        shown.lines.push_back(std::move(r.line));
        shown.rows.insert(shown.rows.end(), r.rows.begin(), r.rows.end());
    }
    return shown;
}

void run(Runner& runner, const Statement& s)
{
    showEachBoard(runner, s, routes);
}

}  // namespace

const StatementFamily& statementFamily_show_routes()
{
    static const StatementFamily kFamily{
        kTellingSection + 70,
        {
            {"show routes", "", "show routes on main", "The route tables.", BoardRule::Every, false,
             parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
