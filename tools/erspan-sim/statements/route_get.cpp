// SPDX-License-Identifier: Apache-2.0
// route get ADDR: the route a board's table matches for an address, with
// each next hop and what it has: its interface, its neighbour, the port's
// link state (as ip route get).
#include <algorithm>

#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

struct RouteGetStmt {
    bool v6 = false;
    uint32_t ip4 = 0;
    sim::Ipv6Key ip6{};
    sim::Vrf vrf{};
};

Action parse(Cursor& c, ParseContext&)
{
    RouteGetStmt r;
    r.v6 = isV6(c.peek());
    if (r.v6) {
        r.ip6 = sim::toKey(c.ipv6("destination address"));
    } else {
        r.ip4 = c.ipv4("destination address");
    }
    while (grammar::acceptVrf(c, r.vrf)) {
    }
    c.end();
    return r;
}

std::string linkText(const sim::L3Service& l3, uint32_t port)
{
    return "port " + num(port) + (l3.linkUp(port) ? " up" : " down");
}

// The route's first line and rows; each next hop's line and row are added to them.
template <class Route>
Shown routeLines(const Route& route, const sim::Vrf& vrf)
{
    const bool direct = (route.flags & sim::kRouteDirect) != 0;
    Shown shown;
    shown.rows = routeShown(route, vrf).rows;
    shown.lines.push_back("route " + prefixText(route) + (direct ? " direct" : "") + ", " +
                          counted(route.nextHops.size(), "next hop"));
    return shown;
}

// A next hop's interface on its row, then what its neighbour is.
template <class Hop>
Values& hopRow(Shown& shown, const sim::L3Service& l3, const Hop& h, size_t index)
{
    Values& hop = shown.rows.at(index + 1).second;
    const Values intf = interfaceValues(l3, h.ifIndex);
    hop.insert(hop.end(), intf.begin() + 1, intf.end());
    return hop;
}

Shown route4(const sim::L3Service& l3, const RouteGetStmt& r)
{
    const auto fib = l3.fib4s().find(r.vrf);
    const sim::Route4* route = fib == l3.fib4s().end() ? nullptr : fib->second.lookup(r.ip4);
    if (route == nullptr) {
        return Shown{{"no route"}, {}};
    }
    const bool direct = (route->flags & sim::kRouteDirect) != 0;
    Shown shown = routeLines(*route, r.vrf);
    for (size_t i = 0; i < route->nextHops.size(); ++i) {
        const sim::NextHop4& h = route->nextHops[i];
        const uint32_t neighbour = direct || h.ip == 0 ? r.ip4 : h.ip;
        const auto& arps = l3.arpTable();
        const auto found =
            arps.find(sim::L3Service::NeighbourKey{r.vrf, h.ifIndex, {neighbour, 0, 0, 0}});
        std::string line = hopText(h) + ": " + interfaceText(l3, h.ifIndex) + "; ";
        Values& hop = hopRow(shown, l3, h, i);
        hop.emplace_back("ip", sim::formatIpv4(neighbour));
        if (found == arps.end()) {
            line += "no ARP entry for " + sim::formatIpv4(neighbour);
            hop.emplace_back("neighbour", "none");
        } else {
            const sim::ArpNeighbour& n = found->second;
            hop.emplace_back("neighbour", "arp");
            hop.emplace_back("mac", macText(n.mac));
            hop.emplace_back("port", num(n.outIfIndex));
            hop.emplace_back("up", l3.linkUp(n.outIfIndex) ? "yes" : "no");
            hop.emplace_back("fake", n.arpType == sim::kArpTypeFake ? "yes" : "no");
            line += "arp " + macText(n.mac) + " " + linkText(l3, n.outIfIndex) +
                    (n.arpType == sim::kArpTypeFake ? " fake" : "");
        }
        shown.lines.push_back(line);
    }
    return shown;
}

Shown route6(const sim::L3Service& l3, const RouteGetStmt& r)
{
    const auto fib = l3.fib6s().find(r.vrf);
    const sim::Route6* route = fib == l3.fib6s().end() ? nullptr : fib->second.lookup(r.ip6);
    if (route == nullptr) {
        return Shown{{"no route"}, {}};
    }
    const bool direct = (route->flags & sim::kRouteDirect) != 0;
    Shown shown = routeLines(*route, r.vrf);
    for (size_t i = 0; i < route->nextHops.size(); ++i) {
        const sim::NextHop6& h = route->nextHops[i];
        const bool none = std::all_of(h.ip.begin(), h.ip.end(), [](uint32_t w) { return w == 0; });
        const sim::Ipv6Key neighbour = direct || none ? r.ip6 : h.ip;
        const auto& nds = l3.ndTable();
        const auto found = nds.find(sim::L3Service::NeighbourKey{r.vrf, h.ifIndex, neighbour});
        std::string line = hopText(h) + ": " + interfaceText(l3, h.ifIndex) + "; ";
        Values& hop = hopRow(shown, l3, h, i);
        hop.emplace_back("ip", sim::formatIpv6Key(neighbour.data()));
        if (found == nds.end()) {
            line += "no ND entry for " + sim::formatIpv6Key(neighbour.data());
            hop.emplace_back("neighbour", "none");
        } else {
            const sim::NdNeighbour& n = found->second;
            hop.emplace_back("neighbour", "nd");
            hop.emplace_back("mac", macText(n.mac));
            hop.emplace_back("port", num(n.outIfIndex));
            hop.emplace_back("up", l3.linkUp(n.outIfIndex) ? "yes" : "no");
            hop.emplace_back("usable", (n.ndFlags & sim::kNdUsable) != 0 ? "yes" : "no");
            line += "nd " + macText(n.mac) + " " + linkText(l3, n.outIfIndex) +
                    ((n.ndFlags & sim::kNdUsable) == 0 ? " unusable" : "");
        }
        shown.lines.push_back(line);
    }
    return shown;
}

void run(Runner& runner, const Statement& s)
{
    const auto& r = s.action.as<RouteGetStmt>();
    const std::string dest = r.v6 ? sim::formatIpv6Key(r.ip6.data()) : sim::formatIpv4(r.ip4);
    for (sim::Board* b : runner.targets(s)) {
        const Shown shown = r.v6 ? route6(b->l3(), r) : route4(b->l3(), r);
        runner.printer().show("route get " + dest + vrfText(r.vrf) + " on " + b->name(),
                              shown.lines, shown.rows);
    }
}

}  // namespace

const StatementFamily& statementFamily_route_get()
{
    static const StatementFamily kFamily{
        kChassisSection + 80,
        {
            {"route get", "ADDR [vr N] [vrf N]", "route get 10.9.0.9 on lpu1",
             "The route a board's table matches for the address, with its next hops and what each\n"
             "has: neighbour, port state, VSI, ERSPAN support (as ip route get).",
             BoardRule::Main, false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
