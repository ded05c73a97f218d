// SPDX-License-Identifier: Apache-2.0
// Who may do what on the control socket, from the peer's credentials
// (SO_PEERCRED): changes from root or the socket's group; show and explain
// also from the read group when one is set.
#ifndef ERSPAN_AGENT_PEER_ACCESS_H
#define ERSPAN_AGENT_PEER_ACCESS_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "control_protocol.h"
#include "control_server.h"

namespace erspan_agent {

struct AccessPolicy {
    gid_t changeGroup = 0;
    std::optional<gid_t> readGroup{};
};

// The peer's groups: its primary group and, from /proc, its supplementary ones.
std::vector<gid_t> groupsOf(const Peer& peer);
bool allowed(const Peer& peer, Need need, const AccessPolicy& policy);

// A group by name or number; false with the reason.
bool parseGroup(const std::string& text, gid_t& gid, std::string& error);

}  // namespace erspan_agent

#endif
