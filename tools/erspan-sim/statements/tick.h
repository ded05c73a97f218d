// SPDX-License-Identifier: Apache-2.0
// The record of tick (statements/tick.cpp), for the parser's tests.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_TICK_H
#define ERSPAN_SIM_TOOL_STATEMENTS_TICK_H

#include <cstdint>

namespace erspan_sim {

struct TickStmt {
    uint32_t count = 1;
};

}  // namespace erspan_sim

#endif
