// SPDX-License-Identifier: Apache-2.0
// What the parser knows while it reads a file: the boards declared so far,
// with their roles in the order declared, so that it can tell which board a
// switchover fails and which takes over, as the chassis will; and what the
// file has declared, for the statements' checks (consistency.h).
#ifndef ERSPAN_SIM_TOOL_PARSE_CONTEXT_H
#define ERSPAN_SIM_TOOL_PARSE_CONTEXT_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "consistency.h"
#include "sim/sim.h"

namespace erspan_sim {

struct ParseContext {
    std::vector<std::pair<std::string, sim::Role>> roles{};
    std::set<std::string> failed{};  // main boards that failed: no statement names them again
    FileFacts facts{};
    void declare(const std::string& name, sim::Role role);
    bool declared(const std::string& name) const;
    std::string mainBoard() const;
    void fail(const std::string& name);
};

}  // namespace erspan_sim

#endif
