// SPDX-License-Identifier: Apache-2.0
// The record of outage (statements/outage.cpp), for the parser's tests.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_OUTAGE_H
#define ERSPAN_SIM_TOOL_STATEMENTS_OUTAGE_H

#include <cstdint>

#include "sim/outage.h"

namespace erspan_sim {

struct OutageStmt {
    sim::OutageKind kind = sim::OutageKind::Memory;
    uint32_t ticks = 1;
};

}  // namespace erspan_sim

#endif
