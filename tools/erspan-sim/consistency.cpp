// SPDX-License-Identifier: Apache-2.0
// The facts of consistency.h, as the families' checks record and read them.
#include "consistency.h"

#include "parse_context.h"
#include "statement_table.h"
#include "fields.h"

namespace erspan_sim {

// `on all`, or no `on` where the row's rule is Every, means the boards declared so far; no `on`
// otherwise means the main board. Named boards are returned as written, without checking them
// against the roles.
std::vector<std::string> boardsMeant(const Statement& s, const ParseContext& ctx)
{
    std::vector<std::string> out;
    if (s.on.all || (!s.on.named && s.decl->boards == BoardRule::Every)) {
        for (const auto& [name, role] : ctx.roles) {
            out.push_back(name);
        }
    } else if (!s.on.named) {
        out.push_back(ctx.mainBoard());
    } else {
        out = s.on.names;
    }
    return out;
}

void FileFacts::declareInterface(const std::string& board, uint32_t ifIndex)
{
    interfaces_[board].insert(ifIndex);
}

void FileFacts::requireInterface(const std::string& board, uint32_t ifIndex, const char* user,
                                 size_t word) const
{
    // An unknown board is refused just like an unknown interface. find is used because operator[]
    // would insert and cannot be called on a const map.
    const auto found = interfaces_.find(board);
    if (found == interfaces_.end() || found->second.count(ifIndex) == 0) {
        throw Refused{std::string(user) + " names interface " + num(ifIndex) +
                          ", not declared on " + board + " (interface " + num(ifIndex) +
                          " vsi N first)",
                      word};
    }
}

// Empty both for a board without routes and for a route it lacks.
std::optional<uint32_t> FileFacts::routeLine(const std::string& board, const RouteKey& key) const
{
    const auto table = routes_.find(board);
    if (table == routes_.end()) {
        return std::nullopt;
    }
    const auto known = table->second.find(key);
    return known == table->second.end() ? std::nullopt : std::optional<uint32_t>(known->second);
}

void FileFacts::setRoute(const std::string& board, const RouteKey& key, uint32_t line)
{
    // Setting a known route again overwrites its line, so later errors name the latest one.
    routes_[board][key] = line;
}

void FileFacts::removeRoute(const std::string& board, const RouteKey& key)
{
    // Removing an unknown route does nothing harmful: at most it leaves an empty table, which
    // routeLine reads as no route.
    routes_[board].erase(key);
}

// Observe indices are kept per file, not per board, so they stay.
void FileFacts::forgetBoard(const std::string& board)
{
    interfaces_.erase(board);
    routes_.erase(board);
}

}  // namespace erspan_sim
