// SPDX-License-Identifier: Apache-2.0
// The checks of consistency.h, statement by statement.
#include "consistency.h"

#include <algorithm>

#include "sim/addr.h"
#include "statement_table.h"

namespace erspan_sim {
namespace {

std::string prefixText(const RouteStmt& r)
{
    return r.v6 ? sim::formatIpv6Key(r.prefix6.addr.data()) + "/" + num(r.prefix6.length)
                : sim::formatIpv4(r.prefix4.addr) + "/" + num(r.prefix4.length);
}

std::string vrfText(const sim::Vrf& vrf)
{
    return vrf.vrId == 0 && vrf.vrfIndex == 0
               ? std::string()
               : " vr " + num(vrf.vrId) + " vrf " + num(vrf.vrfIndex);
}

}  // namespace

std::vector<std::string> Consistency::boardsOf(const Statement& s, const ParseContext& ctx) const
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

void Consistency::checkRoles(const std::vector<std::pair<std::string, sim::Role>>& before,
                             const ParseContext& ctx) const
{
    std::vector<std::string> mains;
    for (const auto& [name, role] : ctx.roles) {
        if (role == sim::Role::Main) {
            mains.push_back(name);
        }
    }
    if (mains.empty()) {
        throw Refused{
            "a main board: this leaves the chassis without one (a switchover makes "
            "another board the main board)"};
    }
    if (mains.size() > 1) {
        throw Refused{"one main board: \"" + mains[0] + "\" is the main board already, \"" +
                      mains[1] + "\" would be a second"};
    }
    if (observes_.empty()) {
        return;
    }
    for (const auto& [name, role] : ctx.roles) {
        const auto was = std::find_if(before.begin(), before.end(),
                                      [&](const auto& entry) { return entry.first == name; });
        if (was != before.end() && was->second != role) {
            throw Refused{"a board's role changes only before observe ports exist: observe " +
                          num(observes_.begin()->first) + " was added at line " +
                          num(observes_.begin()->second) + ", and its binding on \"" + name +
                          "\" would be left behind"};
        }
    }
}

void Consistency::checkInterface(const std::string& board, uint32_t ifIndex, const char* user) const
{
    const auto found = interfaces_.find(board);
    if (found == interfaces_.end() || found->second.count(ifIndex) == 0) {
        throw Refused{std::string(user) + " names interface " + num(ifIndex) +
                      ", not declared on " + board + " (interface " + num(ifIndex) +
                      " vsi N first)"};
    }
}

void Consistency::check(const Statement& s,
                        const std::vector<std::pair<std::string, sim::Role>>& rolesBefore,
                        const ParseContext& ctx)
{
    const uint32_t line = s.origin.line;
    const std::string_view verb = s.decl->verb;
    if (s.action.get_if<BoardStmt>() != nullptr) {
        checkRoles(rolesBefore, ctx);
    } else if (const auto* i = s.action.get_if<InterfaceStmt>()) {
        for (const std::string& b : boardsOf(s, ctx)) {
            interfaces_[b].insert(i->ifIndex);
        }
    } else if (const auto* r = s.action.get_if<RouteStmt>()) {
        const RouteKeyText key{r->vrf.vrId, r->vrf.vrfIndex, prefixText(*r)};
        for (const std::string& b : boardsOf(s, ctx)) {
            if (!r->add) {
                routes_[b].erase(key);
                continue;
            }
            for (const sim::NextHop4& hop : r->hops4) {
                checkInterface(b, hop.ifIndex, "the route");
            }
            for (const sim::NextHop6& hop : r->hops6) {
                checkInterface(b, hop.ifIndex, "the route");
            }
            const auto known = routes_[b].find(key);
            if (verb == "route add" && known != routes_[b].end()) {
                throw Refused{"route " + std::get<2>(key) + vrfText(r->vrf) + " is on " + b +
                              " since line " + num(known->second) +
                              ": route replace changes a route, route add adds a new one"};
            }
            routes_[b][key] = line;
        }
    } else if (const auto* n = s.action.get_if<NeighStmt>()) {
        if (n->op != NeighOp::Del) {
            for (const std::string& b : boardsOf(s, ctx)) {
                checkInterface(b, n->ifIndex, verb == "host" ? "the host" : "the neighbour");
            }
        }
    } else if (const auto* o = s.action.get_if<ObserveStmt>()) {
        const uint32_t ob = o->cfg.obIndex;
        if (o->op == ObserveOp::Add) {
            const auto known = observes_.find(ob);
            if (known != observes_.end()) {
                throw Refused{"observe " + num(ob) + " is in use since line " + num(known->second) +
                              ": observe change changes it, observe del removes it first"};
            }
            observes_[ob] = line;
        } else if (o->op == ObserveOp::Del) {
            observes_.erase(ob);
        }
    } else if (s.action.get_if<SwitchoverStmt>() != nullptr) {
        for (const std::string& gone : ctx.failed) {
            interfaces_.erase(gone);
            routes_.erase(gone);
        }
    }
}

}  // namespace erspan_sim
