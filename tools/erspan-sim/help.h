// SPDX-License-Identifier: Apache-2.0
// The reference printed by `erspan-sim --help` after the options: every
// statement of the table, every field table, and the terms.
#ifndef ERSPAN_SIM_TOOL_HELP_H
#define ERSPAN_SIM_TOOL_HELP_H

#include <string>

namespace erspan_sim {

std::string statementHelp();
const char* builtinScenario();  // the scenario run without arguments

}  // namespace erspan_sim

#endif
