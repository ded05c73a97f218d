// SPDX-License-Identifier: Apache-2.0
// route add, route replace and route del: the boards' route tables.
#include "statements/route.h"

#include <stdexcept>
#include <type_traits>

#include "sim/addr.h"
#include "sim/board.h"
#include "show_text.h"
#include "statement_family.h"

namespace erspan_sim {
namespace grammar {
namespace {

template <class Hop, class Address>
Hop nextHop(Cursor& c, bool& direct, Address address, bool v6, std::vector<size_t>& ifWords)
{
    Hop hop;
    if (c.accept("via")) {
        hop.ip = address(c);
    } else {
        direct = true;
    }
    c.keyword("dev");
    ifWords.push_back(c.at());
    hop.ifIndex = c.u32("L3 interface");
    for (;;) {
        if (c.accept("invalid")) {
            hop.valid = 0;
        } else if (c.accept("valid")) {
            hop.valid = c.u32("valid value");
        } else if (v6 && c.accept("kind")) {
            if constexpr (std::is_same_v<Hop, sim::NextHop6>) {
                hop.nhKind = c.u32("next-hop kind");
            }
        } else {
            return hop;
        }
    }
}

void routePrefix(Cursor& c, RouteStmt& r)
{
    r.prefixWord = c.at();
    const std::string_view text = c.word("a prefix such as 10.9.0.0/16 or 2001:db8::/32");
    r.v6 = isV6(text);
    try {
        if (r.v6) {
            r.prefix6 = sim::prefix6(text);
        } else {
            r.prefix4 = sim::prefix4(text);
        }
    } catch (const std::invalid_argument&) {
        c.unexpectedWord("a prefix such as 10.9.0.0/16 or 2001:db8::/32");
    }
    // The table would store the network; a prefix that says otherwise is a typo.
    const std::string_view address = text.substr(0, text.find('/'));
    const std::string network =
        r.v6 ? sim::formatIpv6Key(r.prefix6.addr.data()) : sim::formatIpv4(r.prefix4.addr);
    const bool hostBits = r.v6 ? sim::toKey(sim::ipv6(address)) != r.prefix6.addr
                               : sim::ipv4(address) != r.prefix4.addr;
    if (hostBits) {
        c.unexpectedWord("a prefix without host bits: " + std::string(text) +
                         " has host bits set (" + network + "/" +
                         num(r.v6 ? r.prefix6.length : r.prefix4.length) + " is its network)");
    }
}

// The next hops and options after the prefix; vr/vrf only in statements.
void routeBody(Cursor& c, RouteStmt& r, bool allowVrf)
{
    bool direct = false;
    while (!c.atEnd()) {
        if (allowVrf && acceptVrf(c, r.vrf)) {
            continue;
        }
        if (c.accept("direct")) {
            direct = true;
            continue;
        }
        c.accept("nexthop");
        if (c.peek() != "via" && c.peek() != "dev") {
            c.unexpected(std::string("via ADDR dev IF, dev IF, direct") +
                         (allowVrf ? ", vr or vrf" : ""));
        }
        if (r.v6) {
            r.hops6.push_back(nextHop<sim::NextHop6>(
                c, direct, [](Cursor& k) { return sim::toKey(k.ipv6("next-hop address")); }, true,
                r.interfaceWords));
        } else {
            r.hops4.push_back(nextHop<sim::NextHop4>(
                c, direct, [](Cursor& k) { return k.ipv4("next-hop address"); }, false,
                r.interfaceWords));
        }
    }
    if (r.hops4.empty() && r.hops6.empty()) {
        c.unexpected("at least one next hop (via ADDR dev IF, or dev IF)");
    }
    r.flags = direct ? sim::kRouteDirect : 0;
}

}  // namespace

RouteStmt route(Cursor& c, bool add)
{
    RouteStmt r;
    r.add = add;
    routePrefix(c, r);
    if (r.add) {
        routeBody(c, r, true);
    } else {
        while (acceptVrf(c, r.vrf)) {
        }
    }
    c.end();
    return r;
}

}  // namespace grammar

void applyRoute(Runner& runner, sim::Board& b, const RouteStmt& r, const Origin& origin)
{
    if (r.add && r.v6) {
        b.l3().fib6(r.vrf).add(sim::Route6{r.prefix6, r.hops6, r.flags});
    } else if (r.add) {
        b.l3().fib4(r.vrf).add(sim::Route4{r.prefix4, r.hops4, r.flags});
    } else if (r.v6 ? !b.l3().fib6(r.vrf).remove(r.prefix6)
                    : !b.l3().fib4(r.vrf).remove(r.prefix4)) {
        runner.fail(origin, "no such route on " + b.name());
    }
}

namespace {

std::string prefixText(const RouteStmt& r)
{
    return r.v6 ? sim::formatIpv6Key(r.prefix6.addr.data()) + "/" + num(r.prefix6.length)
                : sim::formatIpv4(r.prefix4.addr) + "/" + num(r.prefix4.length);
}

// A route's next hops leave through interfaces declared on its boards; route
// add adds a prefix a board does not have yet (route replace changes one).
void check(const Statement& s, ParseContext& ctx)
{
    const auto& r = s.action.as<RouteStmt>();
    FileFacts& facts = ctx.facts;
    const FileFacts::RouteKey key{r.vrf.vrId, r.vrf.vrfIndex, prefixText(r)};
    for (const std::string& b : boardsMeant(s, ctx)) {
        if (!r.add) {
            facts.removeRoute(b, key);
            continue;
        }
        for (size_t i = 0; i < r.hops4.size(); ++i) {
            facts.requireInterface(b, r.hops4[i].ifIndex, "the route", r.interfaceWords[i]);
        }
        for (size_t i = 0; i < r.hops6.size(); ++i) {
            facts.requireInterface(b, r.hops6[i].ifIndex, "the route", r.interfaceWords[i]);
        }
        const std::optional<uint32_t> known = facts.routeLine(b, key);
        if (s.decl->verb == "route add" && known) {
            throw Refused{"route " + std::get<2>(key) + vrfText(r.vrf) + " is on " + b +
                              " since line " + num(*known) +
                              ": route replace changes a route, route add adds a new one",
                          r.prefixWord};
        }
        facts.setRoute(b, key, s.origin.line);
    }
}

void run(Runner& runner, const Statement& s)
{
    const auto& r = s.action.as<RouteStmt>();
    for (sim::Board* b : runner.targets(s)) {
        applyRoute(runner, *b, r, s.origin);
    }
}

Action parseAdd(Cursor& c, ParseContext&)
{
    return grammar::route(c, true);
}

Action parseDel(Cursor& c, ParseContext&)
{
    return grammar::route(c, false);
}

}  // namespace

const StatementFamily& statementFamily_route()
{
    static const StatementFamily kFamily{
        kChassisSection + 50,
        {
            {"route add",
             "PREFIX [vr N] [vrf N] [nexthop] via ADDR dev IF [invalid] [kind K] ... | dev IF",
             "route add 10.9.0.0/16 via 10.1.0.1 dev 10 via 10.2.0.1 dev 11",
             "A route with its next hops in order. A next hop without via (dev IF alone) makes the\n"
             "route direct: the destination itself is the neighbour. invalid marks a next hop\n"
             "unusable; kind sets an IPv6 next hop's kind (11: never ask for ND learning).",
             BoardRule::Every, true, parseAdd, run, false, check},
            {"route replace", "PREFIX ... (as route add)",
             "route replace 10.9.0.0/16 via 10.2.0.1 dev 11", "Replaces the route of the prefix.",
             BoardRule::Every, true, parseAdd, run, false, check},
            {"route del", "PREFIX [vr N] [vrf N]", "route del 10.9.0.0/16", "Removes a route.",
             BoardRule::Every, true, parseDel, run, false, check},
        }};
    return kFamily;
}

}  // namespace erspan_sim
