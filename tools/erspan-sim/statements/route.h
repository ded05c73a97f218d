// SPDX-License-Identifier: Apache-2.0
// A route as route add, replace and del say it, for the readers beside the
// family's own file: a route file's lines (load routes) and its tests.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_ROUTE_H
#define ERSPAN_SIM_TOOL_STATEMENTS_ROUTE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cursor.h"
#include "statement.h"

namespace sim {
class Board;
}

namespace erspan_sim {

class Runner;

struct RouteStmt {
    bool add = true;
    bool v6 = false;
    sim::Vrf vrf{};
    sim::Prefix4 prefix4{};
    sim::Prefix6 prefix6{};
    std::vector<sim::NextHop4> hops4{};
    std::vector<sim::NextHop6> hops6{};
    uint32_t flags = 0;
    // Where its words are, for a refusal to name the column of one: the
    // prefix, and each next hop's interface (as Cursor::at() counts them).
    size_t prefixWord = 0;
    std::vector<size_t> interfaceWords{};
};

namespace grammar {

// The words after route add (add) or route del (!add).
RouteStmt route(Cursor& c, bool add);

}  // namespace grammar

// Puts the route into the board's table, or takes it out: a route del of a
// route the board does not have fails the statement.
void applyRoute(Runner& runner, sim::Board& b, const RouteStmt& r, const Origin& origin);

}  // namespace erspan_sim

#endif
