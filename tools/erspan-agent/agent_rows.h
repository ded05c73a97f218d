// SPDX-License-Identifier: Apache-2.0
// The rows of what the agent holds, as JSON objects in the field names
// erspan-sim uses for the same things (ob, dip, nh, nh-if, mac, out, ...),
// values typed: the control socket's answers and the agent's events both
// build theirs here, so that one thing has one shape.
#ifndef ERSPAN_AGENT_AGENT_ROWS_H
#define ERSPAN_AGENT_AGENT_ROWS_H

#include <string>

#include <nlohmann/json.hpp>

#include "agent.h"
#include "erspan_linux/kernel_route.h"

namespace erspan_agent {

using Row = nlohmann::ordered_json;

// An address of a copy's outer header (network order; IPv4 in the first 4 bytes).
std::string addressText(const uint8_t* bytes, bool v6);

// Where the port goes (the stored record, the programmed port) and its copies.
Row observeRow(Agent& agent, const PortObserveCfg& cfg);
Row portViewRow(const PortView& view, const std::function<std::string(uint32_t)>& nameOf);
Row copiesRow(const erspan_linux::CopyTarget& target,
              const std::function<std::string(uint32_t)>& nameOf);
Row recordRow(const MirrorArp& record);
Row aibRow(const AibRes& pair);
Row sessionRow(Agent& agent, const MirrorStmt& mirror);
// of "observe" (id the index) or "mirror" (id the source ifindex, name its name).
Row countersRow(const std::string& of, uint32_t id, const std::string& name,
                const erspan_linux::CopyStats& stats);
Row routeRow(Agent& agent, const erspan_linux::KernelRoute& route);

}  // namespace erspan_agent

#endif
