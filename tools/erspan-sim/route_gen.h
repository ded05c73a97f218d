// SPDX-License-Identifier: Apache-2.0
// A route file of any size, for `load routes` and the benchmark figures.
#ifndef ERSPAN_SIM_TOOL_ROUTE_GEN_H
#define ERSPAN_SIM_TOOL_ROUTE_GEN_H

#include <cstdint>
#include <ostream>

namespace erspan_sim {

// count IPv4 routes, as a full table looks to a lookup: mostly /24s, with a
// /16 and a /20 here and there, over 1.0.0.0 onwards, alternating between
// two next hops (10.1.0.1 dev 10, 10.2.0.1 dev 11) with every seventh route
// ECMP over both.
void writeRoutes(std::ostream& out, uint32_t count);

}  // namespace erspan_sim

#endif
