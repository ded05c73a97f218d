// SPDX-License-Identifier: Apache-2.0
// Applying the agent's file: at start, on SIGHUP and on `reload`. Only the
// difference to what runs is applied (observe ports and sessions added,
// removed or changed); a file with an error, or a change the kernel or the
// library could not serve, changes nothing and says why.
#ifndef ERSPAN_AGENT_RELOAD_H
#define ERSPAN_AGENT_RELOAD_H

#include <string>

#include <nlohmann/json.hpp>

#include "agent.h"
#include "observe_file.h"

namespace erspan_agent {

// changes: {"observe-added": [OB...], "observe-removed", "observe-changed",
// "mirror-added": [IF...], "mirror-removed", "mirror-changed"}.
bool applyFile(Agent& agent, const ObserveFile& file, nlohmann::ordered_json& changes,
               std::string& error);
bool reloadFile(Agent& agent, const std::string& path, nlohmann::ordered_json& changes,
                std::string& error);

}  // namespace erspan_agent

#endif
