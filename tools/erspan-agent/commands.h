// SPDX-License-Identifier: Apache-2.0
// The control socket's commands (control_protocol.h) and their actions. An answer is one JSON
// document of the agent's schema (docs/erspan-agent.schema.json): "status" done, refused (with
// "reason") or error, and the command's own fields; erspanctl prints it for people or hands it on
// with --json.
#ifndef ERSPAN_AGENT_COMMANDS_H
#define ERSPAN_AGENT_COMMANDS_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent.h"
#include "control_protocol.h"
#include "peer_access.h"

namespace erspan_agent {

using Answer = nlohmann::ordered_json;

// What the commands act on, beside the agent.
struct CommandContext {
    Agent& agent;
    // Reads the file again and applies the difference: false with the reason
    // (nothing changed then); what changed in summary.
    std::function<bool(Answer& summary, std::string& error)> reload;
    bool shutdown = false;  // set by the shutdown command
    bool clean = false;     // shutdown --clean: remove everything, also with --state
};

// The answer to one request line from peer.
std::string answerRequest(CommandContext& context, const AccessPolicy& policy,
                          std::string_view request, const Peer& peer);

}  // namespace erspan_agent

#endif
