// SPDX-License-Identifier: Apache-2.0
// The grammar of the chassis' faults: the table-sync bus, a line card's
// restart, the main board's switchover, service outages and the mirror
// core's way of taking a refreshed record. The parser follows the roles the
// file declares, so that a switchover fails and promotes the boards the
// chassis will, and a board that has failed cannot be named after it.
#include <algorithm>

#include "grammar.h"

namespace erspan_sim {

void ParseContext::declare(const std::string& name, sim::Role role) {
    const auto known = std::find_if(roles.begin(), roles.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (known == roles.end()) {
        roles.emplace_back(name, role);
    } else {
        known->second = role;
    }
}

bool ParseContext::declared(const std::string& name) const {
    return std::any_of(roles.begin(), roles.end(),
                       [&](const auto& entry) { return entry.first == name; });
}

// As the chassis decides: the first board with the main role, else the first board.
std::string ParseContext::mainBoard() const {
    for (const auto& [name, role] : roles) {
        if (role == sim::Role::Main) {
            return name;
        }
    }
    return roles.empty() ? std::string() : roles.front().first;
}

void ParseContext::fail(const std::string& name) {
    failed.insert(name);
    roles.erase(std::remove_if(roles.begin(), roles.end(),
                               [&](const auto& entry) { return entry.first == name; }),
                roles.end());
}

namespace grammar {
namespace {

std::string standbyOf(const ParseContext& ctx, const std::string& failed) {
    for (sim::Role wanted : sim::Chassis::kStandbyRoles) {
        for (const auto& [name, role] : ctx.roles) {
            if (name != failed && role == wanted) {
                return name;
            }
        }
    }
    return {};
}

}  // namespace

BusStmt bus(Cursor& c, bool clear) {
    BusStmt b;
    b.clear = clear;
    if (clear) {
        c.end();
        return b;
    }
    const std::string kinds = sim::kSyncFaultNames.choices();
    const std::optional<sim::SyncFaultKind> parsed = sim::kSyncFaultNames.find(c.word(kinds));
    if (!parsed) {
        c.unexpected(kinds);
    }
    b.rule.kind = *parsed;
    b.rule.tableId = c.u32("table-sync id");
    if (b.rule.kind == sim::SyncFaultKind::Delay) {
        c.keyword("ticks");
        // A delay of no tick would be delivered with the others: no fault at all.
        b.rule.ticks = c.u32("ticks of delay", UINT32_MAX, 1);
    }
    if (c.accept("times")) {
        b.rule.times = c.u32("how many deliveries (0: every one)");
    }
    c.end();
    return b;
}

RestartStmt restart(Cursor& c, const ParseContext& ctx) {
    RestartStmt r{std::string(c.word("the board that restarts"))};
    if (!ctx.declared(r.board)) {
        c.unexpected("a board declared earlier, not \"" + r.board + "\"");
    }
    if (r.board == ctx.mainBoard()) {
        c.unexpected("a board other than the main board \"" + r.board +
                     "\" (the main board switches over instead)");
    }
    c.end();
    return r;
}

SwitchoverStmt switchover(Cursor& c, ParseContext& ctx) {
    SwitchoverStmt s;
    s.failed = ctx.mainBoard();
    if (c.accept("to")) {
        s.to = std::string(c.word("the board that takes over"));
        if (!ctx.declared(s.to) || s.to == s.failed) {
            c.unexpected("a board declared earlier other than the main board \"" + s.failed +
                         "\", not \"" + s.to + "\"");
        }
    } else {
        s.to = standbyOf(ctx, s.failed);
        if (s.to.empty()) {
            c.unexpected("an SMB or CMB board declared earlier to take over, or to BOARD");
        }
    }
    c.end();
    ctx.fail(s.failed);
    ctx.declare(s.to, sim::Role::Main);
    return s;
}

OutageStmt outage(Cursor& c) {
    OutageStmt o;
    const std::string kinds = sim::kOutageNames.choices();
    const std::optional<sim::OutageKind> kind = sim::kOutageNames.find(c.word(kinds));
    if (!kind) {
        c.unexpected(kinds);
    }
    o.kind = *kind;
    c.keyword("ticks");
    o.ticks = c.u32("ticks the outage lasts", UINT32_MAX, 1);
    c.end();
    return o;
}

CoreStmt core(Cursor& c) {
    const std::string_view state = c.word("on or off");
    if (state != "on" && state != "off") {
        c.unexpected("on or off");
    }
    c.end();
    return CoreStmt{state == "on"};
}

}  // namespace grammar
}  // namespace erspan_sim
