// SPDX-License-Identifier: Apache-2.0
// A switchover as the parser decides it, for the readers beside the
// family's own file (tests): which board fails and which takes over.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_SWITCHOVER_H
#define ERSPAN_SIM_TOOL_STATEMENTS_SWITCHOVER_H

#include <string>

namespace erspan_sim {

struct SwitchoverStmt {
    std::string failed{};  // the main board when the statement runs
    std::string to{};      // the board that takes over
};

}  // namespace erspan_sim

#endif
