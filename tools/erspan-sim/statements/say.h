// SPDX-License-Identifier: Apache-2.0
// The record of say (statements/say.cpp), for the parser's tests.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_SAY_H
#define ERSPAN_SIM_TOOL_STATEMENTS_SAY_H

#include <string>

namespace erspan_sim {

struct SayStmt {
    std::string text{};
};

}  // namespace erspan_sim

#endif
