// SPDX-License-Identifier: Apache-2.0
// The record of bus and bus clear (statements/bus.cpp), for the parser's tests.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_BUS_H
#define ERSPAN_SIM_TOOL_STATEMENTS_BUS_H

#include "sim/bus_faults.h"

namespace erspan_sim {

// A table-sync fault; its receiving boards come from `on`.
struct BusStmt {
    bool clear = false;
    sim::SyncFault rule{};
};

}  // namespace erspan_sim

#endif
