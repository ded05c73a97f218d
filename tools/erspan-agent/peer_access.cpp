// SPDX-License-Identifier: Apache-2.0
// Checking a peer against the access policy.
#include "peer_access.h"

#include <grp.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace erspan_agent {

// Starts from the primary group in the peer's credentials. When the /proc file cannot be read the
// loop does not run and only that group is returned, so a peer loses access rather than gaining
// it.
std::vector<gid_t> groupsOf(const Peer& peer)
{
    std::vector<gid_t> groups{peer.gid};
    std::ifstream status("/proc/" + std::to_string(peer.pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Groups:", 0) != 0) {
            continue;
        }
        // 7 is the length of "Groups:"; the stream skips the tab and spaces, so "Groups:\t4 24"
        // adds 4 and 24.
        std::istringstream words(line.substr(7));
        for (long gid = 0; words >> gid;) {
            groups.push_back(static_cast<gid_t>(gid));
        }
    }
    return groups;
}

bool allowed(const Peer& peer, Need need, const AccessPolicy& policy)
{
    if (peer.uid == 0) {
        return true;
    }
    const std::vector<gid_t> groups = groupsOf(peer);
    const auto in = [&](gid_t g) {
        return std::find(groups.begin(), groups.end(), g) != groups.end();
    };
    // The change group passes for either need, so its members can read without being in the read
    // group.
    if (in(policy.changeGroup)) {
        return true;
    }
    return need == Need::Read && policy.readGroup && in(*policy.readGroup);
}

// Tries a number first and takes it only when the whole text is digits: "1000" is used without
// looking the group up, while "1000x" goes to getgrnam as a name.
bool parseGroup(const std::string& text, gid_t& gid, std::string& error)
{
    unsigned long number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec == std::errc() && end == text.data() + text.size()) {
        gid = static_cast<gid_t>(number);
        return true;
    }
    const group* g = getgrnam(text.c_str());
    if (g == nullptr) {
        error = "no such group: " + text;
        return false;
    }
    gid = g->gr_gid;
    return true;
}

}  // namespace erspan_agent
