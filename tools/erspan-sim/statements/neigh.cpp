// SPDX-License-Identifier: Apache-2.0
// neigh add, replace, change and del, and host: ARP and ND entries behind the
// boards' L3 interfaces, and the hosts that answer neighbour learning.
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

enum class NeighOp { Add, Change, Del, Host };

// The neighbour fields a statement names; a change sets only those.
struct NeighFields {
    std::optional<sim::Mac> mac{};
    std::optional<uint32_t> port{};
    std::optional<uint16_t> tag{};
    std::optional<uint32_t> attr{};
    std::optional<bool> fake{};    // ARP only
    std::optional<bool> usable{};  // ND only
};

struct NeighStmt {
    NeighOp op = NeighOp::Add;
    bool v6 = false;
    sim::Vrf vrf{};
    uint32_t ifIndex = 0;
    uint32_t ip4 = 0;
    sim::Ipv6Key ip6{};
    NeighFields fields{};
    size_t ifWord = 0;  // the interface's word, for a refusal to name its column
};

NeighStmt parseNeigh(Cursor& c, NeighOp op)
{
    NeighStmt n;
    n.op = op;
    n.v6 = isV6(c.peek());
    if (n.v6) {
        n.ip6 = sim::toKey(c.ipv6("neighbour address"));
    } else {
        n.ip4 = c.ipv4("neighbour address");
    }
    c.keyword("dev");
    n.ifWord = c.at();
    n.ifIndex = c.u32("L3 interface");
    NeighFields& f = n.fields;
    while (!c.atEnd()) {
        if (grammar::acceptVrf(c, n.vrf)) {
            continue;
        }
        if (n.op == NeighOp::Del) {
            c.unexpected("vr, vrf or end of statement");
        }
        if (c.accept("lladdr")) {
            f.mac = c.mac("MAC");
        } else if (c.accept("port")) {
            f.port = c.u32("out port");
        } else if (c.accept("tag")) {
            f.tag = static_cast<uint16_t>(c.u32("tag", UINT16_MAX));
        } else if (c.accept("attr")) {
            f.attr = c.u32("attribute");
        } else if (!n.v6 && c.accept("fake")) {
            f.fake = true;
        } else if (!n.v6 && c.accept("real")) {
            f.fake = false;
        } else if (n.v6 && c.accept("unusable")) {
            f.usable = false;
        } else if (n.v6 && c.accept("usable")) {
            f.usable = true;
        } else {
            c.unexpected(std::string("lladdr, port, tag, attr, vr, vrf, ") +
                         (n.v6 ? "usable or unusable" : "fake or real"));
        }
    }
    if ((n.op == NeighOp::Add || n.op == NeighOp::Host) && (!f.mac || !f.port)) {
        c.unexpected("lladdr MAC and port P");
    }
    c.end();
    return n;
}

// A neighbour is behind an interface declared on its boards.
void check(const Statement& s, ParseContext& ctx)
{
    const auto& n = s.action.as<NeighStmt>();
    if (n.op == NeighOp::Del) {
        return;
    }
    for (const std::string& b : boardsMeant(s, ctx)) {
        ctx.facts.requireInterface(b, n.ifIndex,
                                   s.decl->verb == "host" ? "the host" : "the neighbour", n.ifWord);
    }
}

template <class Neighbour>
void setFields(Neighbour& nb, const NeighFields& f)
{
    nb.mac = f.mac.value_or(nb.mac);
    nb.outIfIndex = f.port.value_or(nb.outIfIndex);
    nb.tag = f.tag.value_or(nb.tag);
    nb.attr = f.attr.value_or(nb.attr);
}

void neighbourV4(Runner& runner, sim::Board& b, const NeighStmt& n, const Origin& origin)
{
    sim::L3Service& l3 = b.l3();
    sim::ArpNeighbour nb;
    if (n.op == NeighOp::Del) {
        if (!l3.removeArp(n.vrf, n.ifIndex, n.ip4)) {
            runner.fail(origin, "no such ARP entry on " + b.name());
        }
        return;
    }
    if (n.op == NeighOp::Change) {
        sim::ArpNeighbour* existing = l3.arp(n.vrf, n.ifIndex, n.ip4);
        if (existing == nullptr) {
            runner.fail(origin, "no such ARP entry on " + b.name());
            return;
        }
        nb = *existing;
    }
    setFields(nb, n.fields);
    if (n.fields.fake) {
        nb.arpType = *n.fields.fake ? sim::kArpTypeFake : 0;
    }
    if (n.op == NeighOp::Host) {
        l3.addHost(sim::Host4{n.vrf, n.ifIndex, n.ip4, nb});
    } else {
        l3.setArp(n.vrf, n.ifIndex, n.ip4, nb);
    }
}

void neighbourV6(Runner& runner, sim::Board& b, const NeighStmt& n, const Origin& origin)
{
    sim::L3Service& l3 = b.l3();
    sim::NdNeighbour nb;
    if (n.op == NeighOp::Del) {
        if (!l3.removeNd(n.vrf, n.ifIndex, n.ip6)) {
            runner.fail(origin, "no such ND entry on " + b.name());
        }
        return;
    }
    if (n.op == NeighOp::Change) {
        sim::NdNeighbour* existing = l3.nd(n.vrf, n.ifIndex, n.ip6);
        if (existing == nullptr) {
            runner.fail(origin, "no such ND entry on " + b.name());
            return;
        }
        nb = *existing;
    }
    setFields(nb, n.fields);
    if (n.fields.usable) {
        nb.ndFlags = *n.fields.usable ? sim::kNdUsable : 0;
    }
    if (n.op == NeighOp::Host) {
        l3.addHost6(sim::Host6{n.vrf, n.ifIndex, n.ip6, nb});
    } else {
        l3.setNd(n.vrf, n.ifIndex, n.ip6, nb);
    }
}

void run(Runner& runner, const Statement& s)
{
    const auto& n = s.action.as<NeighStmt>();
    for (sim::Board* b : runner.targets(s)) {
        if (n.v6) {
            neighbourV6(runner, *b, n, s.origin);
        } else {
            neighbourV4(runner, *b, n, s.origin);
        }
    }
}

template <NeighOp op>
Action parse(Cursor& c, ParseContext&)
{
    return parseNeigh(c, op);
}

}  // namespace

const StatementFamily& statementFamily_neigh()
{
    static const StatementFamily kFamily{
        kChassisSection + 90,
        {
            {"neigh add",
             "ADDR dev IF lladdr MAC port P [tag N] [attr N] [fake] [unusable] [vr N] [vrf N]",
             "neigh add 10.1.0.1 dev 10 lladdr 00:11:22:33:44:01 port 3",
             "An ARP (IPv4) or ND (IPv6) entry behind an L3 interface. fake marks a fake ARP entry;\n"
             "unusable an ND entry not usable.",
             BoardRule::Every, true, parse<NeighOp::Add>, run, false, check},
            {"neigh replace", "ADDR dev IF ... (as neigh add)",
             "neigh replace 10.1.0.1 dev 10 lladdr 00:11:22:33:44:09 port 3",
             "The same as neigh add.", BoardRule::Every, true, parse<NeighOp::Add>, run, false,
             check},
            {"neigh change",
             "ADDR dev IF [lladdr MAC] [port P] [tag N] [attr N] [fake|real] [usable|unusable]",
             "neigh change 10.1.0.1 dev 10 lladdr 00:11:22:33:44:99",
             "Changes only the fields named.", BoardRule::Every, true, parse<NeighOp::Change>, run,
             false, check},
            {"neigh del", "ADDR dev IF [vr N] [vrf N]", "neigh del 10.1.0.1 dev 10",
             "Removes a neighbour entry.", BoardRule::Every, true, parse<NeighOp::Del>, run, false,
             check},
            {"host", "ADDR dev IF lladdr MAC port P [tag N] [attr N] [vr N] [vrf N]",
             "host 10.2.0.1 dev 11 lladdr 00:11:22:33:44:02 port 4",
             "A host that answers neighbour learning: after a miss its entry is learnt.",
             BoardRule::Every, true, parse<NeighOp::Host>, run, false, check},
        }};
    return kFamily;
}

}  // namespace erspan_sim
