// SPDX-License-Identifier: Apache-2.0
// The record of core reprogram-on-sync (statements/core.cpp), for the
// parser's tests.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_CORE_H
#define ERSPAN_SIM_TOOL_STATEMENTS_CORE_H

namespace erspan_sim {

// How the mirror core takes a peer's refreshed record.
struct CoreStmt {
    bool reprogramOnRefreshSync = false;
};

}  // namespace erspan_sim

#endif
