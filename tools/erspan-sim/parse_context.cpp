// SPDX-License-Identifier: Apache-2.0
// The boards the parser follows as the chassis will.
#include "parse_context.h"

#include <algorithm>

namespace erspan_sim {

void ParseContext::declare(const std::string& name, sim::Role role)
{
    const auto known = std::find_if(roles.begin(), roles.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (known == roles.end()) {
        roles.emplace_back(name, role);
    } else {
        known->second = role;
    }
}

bool ParseContext::declared(const std::string& name) const
{
    return std::any_of(roles.begin(), roles.end(),
                       [&](const auto& entry) { return entry.first == name; });
}

// As the chassis decides: the first board with the main role, else the first board.
std::string ParseContext::mainBoard() const
{
    for (const auto& [name, role] : roles) {
        if (role == sim::Role::Main) {
            return name;
        }
    }
    return roles.empty() ? std::string() : roles.front().first;
}

void ParseContext::fail(const std::string& name)
{
    failed.insert(name);
    roles.erase(std::remove_if(roles.begin(), roles.end(),
                               [&](const auto& entry) { return entry.first == name; }),
                roles.end());
}

}  // namespace erspan_sim
