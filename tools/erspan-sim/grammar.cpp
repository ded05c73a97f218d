// SPDX-License-Identifier: Apache-2.0
// The grammar of every statement after its verb. Contradictions and names
// that could never match are refused here, when the file is parsed, so that
// a scenario cannot pass because a line meant nothing.
#include "grammar.h"

#include <algorithm>

#include "fields.h"
#include "text.h"

namespace erspan_sim {

bool splitWords(std::string_view line, Words& words) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            words.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' &&
                   line[end] != '\r') {
                ++end;
            }
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

std::optional<uint64_t> number(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

namespace grammar {
namespace {

// vr and vrf, written anywhere among a statement's options.
bool acceptVrf(Cursor& c, sim::Vrf& vrf) {
    if (c.accept("vr")) {
        vrf.vrId = c.u32("vr id");
        return true;
    }
    if (c.accept("vrf")) {
        vrf.vrfIndex = c.u32("vrf index");
        return true;
    }
    return false;
}

// ---- Routes ----

template <class Hop, class Address>
Hop nextHop(Cursor& c, bool& direct, Address address, bool v6) {
    Hop hop;
    if (c.accept("via")) {
        hop.ip = address(c);
    } else {
        direct = true;
    }
    c.keyword("dev");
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

void routePrefix(Cursor& c, RouteStmt& r) {
    const std::string_view text = c.word("a prefix such as 10.9.0.0/16 or 2001:db8::/32");
    r.v6 = isV6(text);
    try {
        if (r.v6) {
            r.prefix6 = sim::prefix6(text);
        } else {
            r.prefix4 = sim::prefix4(text);
        }
    } catch (const std::invalid_argument&) {
        c.unexpected("a prefix such as 10.9.0.0/16 or 2001:db8::/32");
    }
    // The table would store the network; a prefix that says otherwise is a typo.
    const std::string_view address = text.substr(0, text.find('/'));
    const std::string network = r.v6 ? sim::formatIpv6Key(r.prefix6.addr.data())
                                     : sim::formatIpv4(r.prefix4.addr);
    const bool hostBits = r.v6 ? sim::toKey(sim::ipv6(address)) != r.prefix6.addr
                               : sim::ipv4(address) != r.prefix4.addr;
    if (hostBits) {
        c.unexpected("a prefix without host bits: " + std::string(text) + " has host bits set (" +
                     network + "/" + num(r.v6 ? r.prefix6.length : r.prefix4.length) +
                     " is its network)");
    }
}

// The next hops and options after the prefix; vr/vrf only in statements.
void routeBody(Cursor& c, RouteStmt& r, bool allowVrf) {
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
                c, direct, [](Cursor& k) { return sim::toKey(k.ipv6("next-hop address")); }, true));
        } else {
            r.hops4.push_back(nextHop<sim::NextHop4>(
                c, direct, [](Cursor& k) { return k.ipv4("next-hop address"); }, false));
        }
    }
    if (r.hops4.empty() && r.hops6.empty()) {
        c.unexpected("at least one next hop (via ADDR dev IF, or dev IF)");
    }
    r.flags = direct ? sim::kRouteDirect : 0;
}

// ---- Observe ports ----

void address(Cursor& c, PortObserveCfg& cfg, bool destination, std::optional<bool>& v6) {
    const std::string what = destination ? "destination address" : "source address";
    const bool isSix = isV6(c.peek());
    if (v6 && *v6 != isSix) {
        c.unexpected(what + " of the same family as the other (" + (*v6 ? "IPv6" : "IPv4") +
                     ")");
    }
    v6 = isSix;
    if (isSix) {
        const sim::Ipv6Net a = c.ipv6(what);
        std::copy(a.begin(), a.end(), destination ? cfg.dipV6 : cfg.sipV6);
    } else {
        (destination ? cfg.dipV4 : cfg.sipV4) = c.ipv4(what);
    }
}

MirrorKey observeKey(Cursor& c) {
    MirrorKey key{};
    key.obIndex = c.u32("observe index");
    if (c.accept("vr")) {
        key.vrId = c.u32("vr id");
    }
    return key;
}

}  // namespace

BoardStmt board(Cursor& c, ParseContext& ctx) {
    BoardStmt b;
    b.name = std::string(c.word("board name"));
    if (b.name == "all" || b.name.find(',') != std::string::npos) {
        c.unexpected("a board name other than \"all\", without commas");
    }
    while (!c.atEnd()) {
        if (c.accept("role")) {
            const std::string_view role = c.word("role");
            b.role = sim::roleFromName(role);
            if (!b.role) {
                c.unexpected("role " + sim::kRoleNames.choices());
            }
        } else if (c.accept("dyn-alloc")) {
            b.dynAlloc = c.u32("dyn-alloc answer");
        } else if (c.accept("capacity")) {
            b.capacity = c.u32("capacity");
        } else if (c.accept("capacity-code")) {
            b.capacityCode = c.u32("capacity answer code");
        } else if (c.accept("aib1-flag")) {
            b.aib1Flag = c.u32("aib1 flag");
        } else {
            c.unexpected("role, dyn-alloc, capacity, capacity-code or aib1-flag");
        }
    }
    if (ctx.failed.count(b.name) != 0) {
        c.unexpected("a board name other than \"" + b.name + "\", the main board that failed");
    }
    if (!b.role && !ctx.declared(b.name)) {
        c.unexpected("role R for the new board \"" + b.name + "\"");
    }
    if (b.role) {
        ctx.declare(b.name, *b.role);
    }
    return b;
}

InterfaceStmt interface(Cursor& c) {
    InterfaceStmt i;
    i.ifIndex = c.u32("L3 interface index");
    while (!c.atEnd()) {
        if (c.accept("vsi")) {
            i.setVsi = true;
            i.vsi = c.u32("VSI");
        } else if (c.accept("no-vsi")) {
            i.setVsi = true;
            i.vsi.reset();
        } else if (c.accept("erspan")) {
            i.erspan = c.yesNo("erspan");
        } else {
            c.unexpected("vsi N, no-vsi or erspan yes|no");
        }
    }
    return i;
}

RouteStmt route(Cursor& c, bool add) {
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

NeighStmt neigh(Cursor& c, NeighOp op) {
    NeighStmt n;
    n.op = op;
    n.v6 = isV6(c.peek());
    if (n.v6) {
        n.ip6 = sim::toKey(c.ipv6("neighbour address"));
    } else {
        n.ip4 = c.ipv4("neighbour address");
    }
    c.keyword("dev");
    n.ifIndex = c.u32("L3 interface");
    NeighFields& f = n.fields;
    while (!c.atEnd()) {
        if (acceptVrf(c, n.vrf)) {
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

AibStmt aib(Cursor& c) {
    AibStmt a;
    c.accept("pool");
    do {
        if (c.accept("aib2")) {
            a.aib2Pool = c.u32("aib2 pool size");
        } else if (c.accept("aib1")) {
            a.aib1Pool = c.u32("aib1 pool size");
        } else if (c.accept("version-base")) {
            a.versionBase = c.u64("first version");
        } else {
            c.unexpected("aib2 N, aib1 N or version-base N");
        }
    } while (!c.atEnd());
    return a;
}

DynResStmt dynres(Cursor& c, bool clear) {
    DynResStmt d;
    d.clear = clear;
    if (clear) {
        c.end();
        return d;
    }
    while (!c.atEnd()) {
        if (c.accept("res")) {
            d.res.resIndex = c.u32("resource index");
        } else if (c.accept("mirror")) {
            d.res.mirrorId = c.u32("mirror id");
        } else if (c.accept("ob")) {
            d.res.obBitmap |= 1u << c.u32("observe index", 31);
        } else if (c.accept("bitmap")) {
            d.res.obBitmap = c.u32("bitmap");
        } else if (c.accept("skipped")) {
            d.res.resType = ERSPAN_DYN_RES_TYPE_SKIPPED;
        } else if (c.accept("type")) {
            d.res.resType = c.u32("resource type");
        } else {
            c.unexpected("res N, mirror N, ob N, bitmap N, type N or skipped");
        }
    }
    return d;
}

QueueStmt queue(Cursor& c) {
    QueueStmt q{c.u32("queue capacity")};
    c.end();
    return q;
}

ObserveStmt observe(Cursor& c, ObserveOp op) {
    ObserveStmt o;
    o.op = op;
    PortObserveCfg& cfg = o.cfg;
    cfg.obIndex = c.u32("observe index");
    std::optional<bool> v6;
    std::optional<uint32_t> type;
    while (!c.atEnd()) {
        if (c.accept("vr")) {
            cfg.vrId = static_cast<uint16_t>(c.u32("vr id", UINT16_MAX));
        } else if (o.op == ObserveOp::Del) {
            c.unexpected("vr N or end of statement");
        } else if (c.accept("vrf")) {
            cfg.vrfIndex = c.u32("vrf index");
        } else if (c.accept("dip")) {
            address(c, cfg, true, v6);
        } else if (c.accept("sip")) {
            address(c, cfg, false, v6);
        } else if (c.accept("out")) {
            cfg.outIfIndex = c.u32("required out interface");
        } else if (c.accept("ecmp-mark")) {
            cfg.ecmpMark = static_cast<uint8_t>(c.u32("ecmp mark", UINT8_MAX));
        } else if (c.accept("ecmp-inhibit")) {
            cfg.ecmpInhibit = static_cast<uint8_t>(c.u32("ecmp inhibit", UINT8_MAX));
        } else if (c.accept("tag")) {
            cfg.cfgTag = static_cast<uint16_t>(c.u32("cfg tag", UINT16_MAX));
        } else if (c.accept("hdr")) {
            cfg.hdrParam = static_cast<uint16_t>(c.u32("header parameter", UINT16_MAX));
        } else if (c.accept("type")) {
            type = c.u32("ip type");
        } else {
            c.unexpected("dip, sip, vr, vrf, out, ecmp-mark, ecmp-inhibit, tag, hdr or type");
        }
    }
    if (o.op == ObserveOp::Del) {
        return o;
    }
    const uint32_t family = !v6 ? ERSPAN_IP_TYPE_NONE : (*v6 ? ERSPAN_IP_TYPE_V6 : ERSPAN_IP_TYPE_V4);
    // The library reads the addresses of the family the type names: a type of
    // the other family would store addresses never written.
    const bool contradicts = v6 && type &&
                             (*type == ERSPAN_IP_TYPE_V4 || *type == ERSPAN_IP_TYPE_V6) &&
                             *type != family;
    if (contradicts) {
        c.unexpected("type " + std::to_string(family) + " for " + (*v6 ? "IPv6" : "IPv4") +
                     " addresses, or no type (it follows the addresses)");
    }
    cfg.ipType = type.value_or(family);
    return o;
}

RouteInfoStmt routeInfo(Cursor& c) {
    RouteInfoStmt r{observeKey(c)};
    c.end();
    return r;
}

TickStmt tick(Cursor& c) {
    TickStmt t;
    if (!c.atEnd()) {
        t.count = c.u32("number of ticks", UINT32_MAX, 1);
    }
    c.end();
    return t;
}

FaultStmt fault(Cursor& c, bool clear) {
    FaultStmt f;
    f.clear = clear;
    if (clear) {
        c.end();
        return f;
    }
    f.rule.service = std::string(c.word("service name, e.g. MIRR_DB_WriteMirrMirrorArp"));
    // A misspelt name would never fire and the scenario would pass for the wrong reason.
    if (!sim::faultableService(f.rule.service)) {
        c.unexpected("a service the library calls, e.g. MIRR_DB_WriteMirrMirrorArp");
    }
    if (!c.accept("null")) {
        c.keyword("code");
        f.rule.code = c.u32("failure code");
    }
    // Offered as the help reads, nth last for its operand: not the table's
    // order, which the fuzz inputs pick a mode by.
    static_assert(sim::kFaultModeNames.size() == 3, "a new mode is offered here too");
    const char* const modes = "once, always or nth N";
    const std::optional<sim::FaultMode> mode = sim::kFaultModeNames.find(c.word(modes));
    if (!mode) {
        c.unexpected(modes);
    }
    f.rule.mode = *mode;
    if (f.rule.mode == sim::FaultMode::Nth) {
        // Calls count from 1: nth 0 would never fire.
        f.rule.nth = c.u32("call number", UINT32_MAX, 1);
    }
    while (!c.atEnd()) {
        if (c.accept("leave-list")) {
            f.rule.leaveList = true;
        } else if (c.accept("withhold-list")) {
            f.rule.withholdList = true;
        } else {
            c.unexpected("leave-list, withhold-list or end of statement");
        }
    }
    return f;
}

LoadRoutesStmt loadRoutes(Cursor& c) {
    LoadRoutesStmt l{std::string(c.word("route file")), {}};
    while (acceptVrf(c, l.vrf)) {
    }
    c.end();
    return l;
}

SayStmt say(Cursor& c) {
    SayStmt s;
    while (!c.atEnd()) {
        s.text += (s.text.empty() ? "" : " ") + std::string(c.word("text"));
    }
    s.text = escapeText(s.text);  // told as written, never as control bytes
    return s;
}

ShowStmt show(Cursor& c, ShowWhat what) {
    ShowStmt s;
    s.what = what;
    if (what == ShowWhat::Observe) {
        s.obIndex = c.u32("observe index");
    }
    if (what == ShowWhat::Sync) {
        s.all = c.accept("all");
    }
    c.end();
    return s;
}

ExplainStmt explain(Cursor& c) {
    ExplainStmt e{c.u32("observe index")};
    c.end();
    return e;
}

RouteGetStmt routeGet(Cursor& c) {
    RouteGetStmt r;
    r.v6 = isV6(c.peek());
    if (r.v6) {
        r.ip6 = sim::toKey(c.ipv6("destination address"));
    } else {
        r.ip4 = c.ipv4("destination address");
    }
    while (acceptVrf(c, r.vrf)) {
    }
    c.end();
    return r;
}

}  // namespace grammar
}  // namespace erspan_sim
