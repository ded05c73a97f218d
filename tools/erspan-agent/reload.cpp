// SPDX-License-Identifier: Apache-2.0
// The difference between the file and what runs, checked whole, then applied.
#include "reload.h"

#include <cstring>
#include <map>

#include "erspan_linux/kernel_link.h"

namespace erspan_agent {
namespace {

// Compares raw bytes, so a difference in any field counts, even in one the port's address family
// does not use. A new field in the record is covered without a change here.
bool sameCfg(const PortObserveCfg& a, const PortObserveCfg& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// An absent entry stands for the defaults, so a port without encapsulation words equals one that
// spells the defaults out.
EncapOptions encapOf(const std::map<uint32_t, EncapOptions>& encap, uint32_t ob)
{
    const auto found = encap.find(ob);
    return found == encap.end() ? EncapOptions{} : found->second;
}

std::string joined(const std::vector<std::string>& errors)
{
    std::string text;
    for (const std::string& e : errors) {
        text += (text.empty() ? "" : "\n") + e;
    }
    return text;
}

}  // namespace

// Compares by observe index and interface name, checks, then applies. With ports 1 and 2 running
// and a file that holds an altered 2 and a new 3, added is 3, changed is 2 and removed is 1.
// changes is filled only once the checks have passed; a false return before that leaves the agent
// as it was.
bool applyFile(Agent& agent, const ObserveFile& file, nlohmann::ordered_json& changes,
               std::string& error)
{
    if (!file.ok()) {
        error = joined(file.errors);
        return false;
    }
    std::map<uint32_t, PortObserveCfg> running;
    for (const PortObserveCfg& cfg : agent.ports()) {
        running[cfg.obIndex] = cfg;
    }
    std::map<uint32_t, PortObserveCfg> wanted;
    for (const PortObserveCfg& cfg : file.ports) {
        wanted[cfg.obIndex] = cfg;
    }
    std::vector<PortObserveCfg> added, changed;
    std::vector<uint32_t> removed;
    for (const auto& [ob, cfg] : wanted) {
        const auto have = running.find(ob);
        if (have == running.end()) {
            // The encapsulation is kept outside the cfg, so it needs its own comparison; a port
            // whose cfg is the same still counts as changed when only that differs.
            added.push_back(cfg);
        } else if (!sameCfg(have->second, cfg) ||
                   !(encapOf(agent.encap(), ob) == encapOf(file.encap, ob))) {
            changed.push_back(cfg);
        }
    }
    for (const auto& [ob, cfg] : running) {
        if (wanted.count(ob) == 0) {
            removed.push_back(ob);
        }
    }
    const std::map<std::string, MirrorStmt> wantedMirrors = file.finalMirrors();
    std::vector<MirrorStmt> mirrorsSet;
    std::vector<std::string> mirrorsRemoved;
    std::vector<std::string> mirrorsAdded, mirrorsChanged;
    for (const auto& [name, m] : wantedMirrors) {
        const auto have = agent.mirrors().find(name);
        if (have == agent.mirrors().end()) {
            mirrorsAdded.push_back(name);
            // Only the observe index and the directions count. The origin is left out, so moving a
            // line within the file is no change.
            mirrorsSet.push_back(m);
        } else if (have->second.obIndex != m.obIndex || have->second.dirs != m.dirs) {
            mirrorsChanged.push_back(name);
            mirrorsSet.push_back(m);
        }
    }
    for (const auto& [name, m] : agent.mirrors()) {
        if (wantedMirrors.count(name) == 0) {
            mirrorsRemoved.push_back(name);
        }
    }

    // Everything checked before anything changes.
    std::vector<PortObserveCfg> toCheck = added;
    // Added and changed ports are checked in one call, so they are judged together. Removed ones
    // need no check.
    toCheck.insert(toCheck.end(), changed.begin(), changed.end());
    if (!agent.check(toCheck, error)) {
        return false;
    }
    for (const MirrorStmt& m : mirrorsSet) {
        erspan_linux::KernelLink link;
        // Looked up for sessions to be set only; one being removed may belong to an interface that
        // is already gone.
        if (erspan_linux::getLinkByName(agent.kernel().netlink(), m.ifName, link) != 0) {
            error = m.origin + ": mirror " + m.ifName + ": no such interface";
            return false;
        }
    }

    // The order matters from here on: dropped sessions go before the ports they may point to, and
    // new ports come before the sessions that may point to them.
    for (const std::string& name : mirrorsRemoved) {
        MirrorStmt del;
        del.op = MirrorOp::Del;
        del.ifName = name;
        agent.applyMirror(del, error);
    }
    for (const uint32_t ob : removed) {
        agent.removePort(ob, error);
    }
    for (const PortObserveCfg& cfg : changed) {
        agent.changePort(cfg, encapOf(file.encap, cfg.obIndex), error);
    }
    // The new ports go in as one batch, with the file's whole encapsulation map beside them.
    if (!added.empty()) {
        agent.addAll(added, file.encap);
    }
    // Text left by the steps above is dropped. From here error gathers refused sessions only, and
    // the return value rests on it being empty.
    error.clear();
    for (const MirrorStmt& m : mirrorsSet) {
        std::string refused;
        // A refusal does not stop the loop: the other sessions are still set, and each refusal
        // adds a line with its place in the file.
        if (!agent.applyMirror(m, refused)) {
            error += (error.empty() ? "" : "\n") + m.origin + ": " + refused;
        }
    }
    // Reports ports by index alone. The explicit array makes an empty list print as [] and not as
    // null.
    const auto obs = [](const std::vector<PortObserveCfg>& cfgs) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const PortObserveCfg& cfg : cfgs) {
            list.push_back(cfg.obIndex);
        }
        return list;
    };
    changes["observe-added"] = obs(added);
    changes["observe-removed"] = removed;
    changes["observe-changed"] = obs(changed);
    changes["mirror-added"] = mirrorsAdded;
    changes["mirror-removed"] = mirrorsRemoved;
    changes["mirror-changed"] = mirrorsChanged;
    // A filter the kernel refused after the checks: the rest is applied, and said.
    return error.empty();
}

// A file that cannot be read or parsed arrives with its errors inside, and applyFile() returns
// false before touching the agent. An empty file is no error: it asks for no ports, so everything
// running is removed.
bool reloadFile(Agent& agent, const std::string& path, nlohmann::ordered_json& changes,
                std::string& error)
{
    return applyFile(agent, readObserveFile(path), changes, error);
}

}  // namespace erspan_agent
