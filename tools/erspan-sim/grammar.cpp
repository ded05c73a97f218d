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

std::string names(const std::vector<FieldDecl>& fields) {
    std::string out;
    for (const FieldDecl& f : fields) {
        out += (out.empty() ? "" : ", ") + std::string(f.name);
    }
    return out;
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

// ---- Expectations ----

// The wanted value, written as the interpreter writes found ones.
std::string value(Cursor& c, const FieldDecl& field) {
    const std::string what = std::string(field.name) + " value";
    switch (field.kind) {
    case ValueKind::Number:
        return std::to_string(c.u64(what));
    case ValueKind::Code: {
        // As show writes it ("0x1001 no record", quoted) or the number alone.
        const std::string_view w = c.peek();
        const size_t space = w.find(' ');
        if (space == std::string_view::npos) {
            return codeText(c.u64(what));
        }
        const std::string text(w);
        char* end = nullptr;
        const uint64_t code = std::strtoull(text.c_str(), &end, 0);
        if (end != text.c_str() + space || codeText(code) != text) {
            c.unexpected(what + " (a number, or a code as show writes it: \"0x1001 no record\")");
        }
        c.word(what);
        return codeText(code);
    }
    case ValueKind::Flag:
        if (c.peek() == "yes" || c.peek() == "no") {
            return c.yesNo(what) ? "1" : "0";
        }
        return std::to_string(c.u64(what));
    case ValueKind::Mac: {
        const sim::Mac m = c.mac(what);
        return sim::formatMac(m.data());
    }
    case ValueKind::Address:
        if (isV6(c.peek())) {
            const sim::Ipv6Net a = c.ipv6(what);
            return sim::formatIpv6(a.data());
        }
        return sim::formatIpv4(c.ipv4(what));
    case ValueKind::Word:
        return std::string(c.word(what));
    case ValueKind::YesNo:
        return c.yesNo(what) ? "yes" : "no";
    }
    return {};
}

const FieldDecl* fieldNamed(const std::vector<FieldDecl>& fields, std::string_view name) {
    for (const FieldDecl& f : fields) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

// FIELD VALUE pairs to the end; `stop` words end them early.
template <class Add>
void fieldPairs(Cursor& c, const std::vector<FieldDecl>& fields, const std::string& also,
                Add add, std::initializer_list<std::string_view> stop = {}) {
    while (!c.atEnd()) {
        const std::string_view name = c.peek();
        if (std::find(stop.begin(), stop.end(), name) != stop.end()) {
            return;
        }
        const FieldDecl* rule = fieldNamed(fields, name);
        if (rule == nullptr) {
            c.unexpected(also + names(fields));
        }
        c.word("field");
        add(std::string(name), value(c, *rule));
    }
}

void fieldChecks(Cursor& c, Thing thing, ExpectStmt& e, const std::string& also) {
    fieldPairs(c, thingDecl(thing).fields, also, [&](std::string name, std::string want) {
        e.checks.push_back({std::move(name), std::move(want)});
    });
}

// `absent`, or fields of a thing a board may not store at all.
void presentOrFields(Cursor& c, ExpectStmt& e, Thing thing) {
    if (c.accept("absent")) {
        e.checks.push_back({"present", "no"});
        c.end();
        return;
    }
    e.checks.push_back({"present", "yes"});
    fieldChecks(c, thing, e, "absent, ");
}

void countTail(Cursor& c, ExpectStmt& e, bool none, bool allowAll) {
    if (none) {
        e.checks.push_back({"count", "0"});
    } else if (c.accept("count")) {
        e.checks.push_back({"count", std::to_string(c.u64("count"))});
    } else {
        e.checks.push_back({"count", "1", true});
    }
    e.all = allowAll && c.accept("all");
    c.end();
}

MirrorKey observeKey(Cursor& c) {
    MirrorKey key{};
    key.obIndex = c.u32("observe index");
    if (c.accept("vr")) {
        key.vrId = c.u32("vr id");
    }
    return key;
}

const std::vector<FieldDecl> kLearningFields = {
    {"family", ValueKind::Word, "arp or nd"},
    {"ob", ValueKind::Number, "observe index (ARP hand-offs)"},
    {"if", ValueKind::Number, "L3 interface"},
    {"ip", ValueKind::Address, "neighbour address"},
    {"vr", ValueKind::Number, "VR id"},
    {"vrf", ValueKind::Number, "VRF index"},
};

}  // namespace

const std::vector<std::string_view>& calledEntryPoints() {
    static const std::vector<std::string_view> kNames = {
        "ERSPAN_AddArp",        "ERSPAN_DelArp",       "ERSPAN_AddAib",
        "ERSPAN_DelAib",        "ERSPAN_GetRouteInfo", "ERSPAN_ProcTimerEvent",
        "ERSPAN_ProcTimerMsg",  "ERSPAN_WriteMirrorArp", "ERSPAN_AddAibRes",
        "ERSPAN_DelAibRes"};
    return kNames;
}

const std::vector<FieldDecl>& learningFields() {
    return kLearningFields;
}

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

ExpectStmt expectRecord(Cursor& c) {
    ExpectStmt e;
    e.subject = Subject::Record;
    e.key = observeKey(c);
    presentOrFields(c, e, Thing::Record);
    return e;
}

ExpectStmt expectPort(Cursor& c) {
    ExpectStmt e;
    e.subject = Subject::Port;
    e.key.obIndex = c.u32("observe index");
    if (c.accept("not-programmed")) {
        e.checks.push_back({"programmed", "no"});
    } else if (c.accept("programmed")) {
        // `programmed` alone, or as show writes it: programmed yes|no.
        const std::string_view w = c.peek();
        const bool valued = w == "yes" || w == "no" || w == "1" || w == "0";
        e.checks.push_back({"programmed", !valued || c.yesNo("programmed value") ? "yes" : "no"});
    } else {
        e.checks.push_back({"programmed", "yes"});
    }
    fieldChecks(c, Thing::Port, e, "programmed, not-programmed, ");
    return e;
}

ExpectStmt expectSync(Cursor& c, bool none) {
    ExpectStmt e;
    e.subject = Subject::Sync;
    if (!c.accept("any") && number(c.peek())) {
        e.id = c.u32("table-sync id");
    }
    fieldPairs(
        c, thingDecl(Thing::Sync).fields, "count N, all, ",
        [&](std::string name, std::string want) {
            e.matches.push_back({std::move(name), std::move(want)});
        },
        {"count", "all"});
    countTail(c, e, none, true);
    if (e.all && !e.matches.empty()) {
        c.unexpected("message fields or all, not both (all counts messages only)");
    }
    return e;
}

ExpectStmt expectReport(Cursor& c, bool none) {
    ExpectStmt e;
    e.subject = Subject::Report;
    e.text = std::string(c.word("the text a report contains, in double quotes"));
    countTail(c, e, none, false);
    return e;
}

ExpectStmt expectAibs(Cursor& c) {
    ExpectStmt e;
    e.subject = Subject::Aibs;
    fieldPairs(c,
               {{"allocated", ValueKind::Number, ""},
                {"held", ValueKind::Number, ""},
                {"bound", ValueKind::Number, ""}},
               "", [&](std::string name, std::string want) {
                   e.checks.push_back({std::move(name), std::move(want)});
               });
    if (e.checks.empty()) {
        c.unexpected("allocated N, held N or bound N");
    }
    return e;
}

ExpectStmt expectAib(Cursor& c) {
    ExpectStmt e;
    e.subject = Subject::Aib;
    e.key.obIndex = c.u32("observe index");
    const std::string_view state = c.word("bound or unbound");
    if (state != "bound" && state != "unbound") {
        c.unexpected("bound or unbound");
    }
    e.checks.push_back({"bound", state == "bound" ? "yes" : "no"});
    fieldChecks(c, Thing::Binding, e, "");
    return e;
}

ExpectStmt expectStored(Cursor& c, Subject subject, Thing thing) {
    ExpectStmt e;
    e.subject = subject;
    e.key.obIndex = c.u32("observe index");
    presentOrFields(c, e, thing);
    return e;
}

ExpectStmt expectMemory(Cursor& c) {
    ExpectStmt e;
    e.subject = Subject::Memory;
    fieldPairs(c, {{"outstanding", ValueKind::Number, ""}, {"errors", ValueKind::Number, ""}}, "",
               [&](std::string name, std::string want) {
                   e.checks.push_back({std::move(name), std::move(want)});
               });
    if (e.checks.empty()) {
        c.unexpected("outstanding N or errors N");
    }
    return e;
}

ExpectStmt expectLeaks(Cursor& c) {
    ExpectStmt e;
    e.subject = Subject::Leaks;
    c.keyword("none");
    e.checks.push_back({"count", "0"});
    c.end();
    return e;
}

ExpectStmt expectResult(Cursor& c) {
    ExpectStmt e;
    e.subject = Subject::Result;
    const std::string name(c.word("entry point, e.g. ERSPAN_AddAib"));
    e.text = name.rfind("ERSPAN_", 0) == 0 ? name : "ERSPAN_" + name;
    const auto& known = calledEntryPoints();
    if (std::find(known.begin(), known.end(), e.text) == known.end()) {
        std::string list;
        for (std::string_view k : known) {
            list += (list.empty() ? "" : ", ") + std::string(k);
        }
        c.unexpected("an entry point the mirror core calls: " + list);
    }
    e.checks.push_back({"result", codeText(c.u64("result code"))});
    c.end();
    return e;
}

ExpectStmt expectRouteInfo(Cursor& c) {
    ExpectStmt e;
    e.subject = Subject::RouteInfo;
    e.key = observeKey(c);
    fieldChecks(c, Thing::RouteInfo, e, "");
    if (e.checks.empty()) {
        c.unexpected(names(thingDecl(Thing::RouteInfo).fields));
    }
    return e;
}

ExpectStmt expectLearning(Cursor& c, bool none) {
    ExpectStmt e;
    e.subject = Subject::Learning;
    fieldPairs(
        c, kLearningFields, "count N, ",
        [&](std::string name, std::string want) {
            e.matches.push_back({std::move(name), std::move(want)});
        },
        {"count"});
    countTail(c, e, none, false);
    return e;
}

ExpectStmt expectExplain(Cursor& c, bool none) {
    ExpectStmt e;
    e.subject = Subject::Explain;
    e.key.obIndex = c.u32("observe index");
    e.text = std::string(c.word("the text a line of the explanation contains, in double quotes"));
    countTail(c, e, none, false);
    return e;
}

ExpectStmt expectConsistent(Cursor& c) {
    ExpectStmt e;
    e.subject = Subject::Consistent;
    e.checks.push_back({"differences", "none"});
    c.end();
    return e;
}

ExpectStmt expectInSync(Cursor& c, sim::SyncStatus state) {
    ExpectStmt e;
    e.subject = Subject::InSync;
    e.checks.push_back({"sync", sim::syncStatusName(state)});
    c.end();
    return e;
}

}  // namespace grammar
}  // namespace erspan_sim
