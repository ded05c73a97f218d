// Scenario text to statements. Each line is split into words ("double
// quotes" keep spaces together, # starts a comment), a trailing `on BOARD`
// is taken off, and the first word picks the statement. A word that does not
// fit throws Expected, which becomes the line's error.
#include "parser.h"

#include <charconv>
#include <set>
#include <stdexcept>

namespace erspan_sim {
namespace {

using Words = std::vector<std::string_view>;

struct Expected {
    std::string what;
};

// Splits a line into words; false when a quote is not closed.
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

bool isV6(std::string_view text) {
    return text.find(':') != std::string_view::npos;
}

class Cursor {
public:
    explicit Cursor(const Words& words) : words_(words) {}

    bool atEnd() const { return at_ == words_.size(); }
    std::string_view peek() const { return atEnd() ? std::string_view() : words_[at_]; }
    std::string_view word(std::string_view what) {
        if (atEnd()) {
            throw Expected{std::string(what)};
        }
        return words_[at_++];
    }
    bool accept(std::string_view keyword) {
        if (!atEnd() && words_[at_] == keyword) {
            ++at_;
            return true;
        }
        return false;
    }
    void keyword(std::string_view keyword) {
        if (!accept(keyword)) {
            throw Expected{"\"" + std::string(keyword) + "\""};
        }
    }
    uint64_t u64(std::string_view what) {
        const std::string_view w = word(what);
        const auto value = number(w);
        if (!value) {
            --at_;
            throw Expected{std::string(what) + " (a number)"};
        }
        return *value;
    }
    uint32_t u32(std::string_view what, uint64_t max = UINT32_MAX) {
        const uint64_t value = u64(what);
        if (value > max) {
            --at_;
            throw Expected{std::string(what) + " up to " + std::to_string(max)};
        }
        return static_cast<uint32_t>(value);
    }
    // A word read by one of the address parsers; a word it refuses is
    // reported with the form that was expected.
    template <class Parse>
    auto parsed(std::string_view what, std::string_view form, Parse parse) {
        const std::string_view w = word(what);
        try {
            return parse(w);
        } catch (const std::invalid_argument&) {
            --at_;
            throw Expected{std::string(what) + " (" + std::string(form) + ")"};
        }
    }
    uint32_t ipv4(std::string_view what) {
        return parsed(what, "an IPv4 address", [](std::string_view w) { return sim::ipv4(w); });
    }
    sim::Ipv6Net ipv6(std::string_view what) {
        return parsed(what, "an IPv6 address", [](std::string_view w) { return sim::ipv6(w); });
    }
    sim::Mac mac(std::string_view what) {
        return parsed(what, "a MAC such as 00:11:22:33:44:55",
                      [](std::string_view w) { return sim::mac(w); });
    }
    bool yesNo(std::string_view what) {
        const std::string_view w = word(what);
        if (w == "yes" || w == "on" || w == "1") {
            return true;
        }
        if (w == "no" || w == "off" || w == "0") {
            return false;
        }
        --at_;
        throw Expected{std::string(what) + " (yes or no)"};
    }
    [[noreturn]] void unexpected(std::string_view what) const { throw Expected{std::string(what)}; }
    void end() const {
        if (!atEnd()) {
            throw Expected{"end of statement"};
        }
    }

private:
    const Words& words_;
    size_t at_ = 0;
};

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

sim::NextHop6 nextHop6(Cursor& c, bool& direct) {
    sim::NextHop6 hop;
    if (c.accept("via")) {
        hop.ip = sim::toKey(c.ipv6("next-hop address"));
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
        } else if (c.accept("kind")) {
            hop.nhKind = c.u32("next-hop kind");
        } else {
            return hop;
        }
    }
}

sim::NextHop4 nextHop4(Cursor& c, bool& direct) {
    sim::NextHop4 hop;
    if (c.accept("via")) {
        hop.ip = c.ipv4("next-hop address");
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
        c.unexpected("a prefix such as 10.9.0.0/16 or 2001:db8::/32, not \"" + std::string(text) +
                     "\"");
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
            r.hops6.push_back(nextHop6(c, direct));
        } else {
            r.hops4.push_back(nextHop4(c, direct));
        }
    }
    if (r.hops4.empty() && r.hops6.empty()) {
        c.unexpected("at least one next hop (via ADDR dev IF, or dev IF)");
    }
    r.flags = direct ? sim::kRouteDirect : 0;
}

RouteStmt routeStmt(Cursor& c) {
    RouteStmt r;
    const std::string_view verb = c.word("add, replace or del");
    if (verb != "add" && verb != "replace" && verb != "del") {
        c.unexpected("add, replace or del");
    }
    r.add = verb != "del";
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

// ---- Neighbours ----

NeighStmt neighStmt(Cursor& c, bool host) {
    NeighStmt n;
    if (host) {
        n.op = NeighOp::Host;
    } else {
        const std::string_view verb = c.word("add, change or del");
        if (verb == "add" || verb == "replace") {
            n.op = NeighOp::Add;
        } else if (verb == "change") {
            n.op = NeighOp::Change;
        } else if (verb == "del") {
            n.op = NeighOp::Del;
        } else {
            c.unexpected("add, change or del");
        }
    }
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
        if (acceptVrf(c, n.vrf) || n.op == NeighOp::Del) {
            continue;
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

// ---- Boards and their parts ----

BoardStmt boardStmt(Cursor& c, std::set<std::string>& boards) {
    BoardStmt b;
    b.name = std::string(c.word("board name"));
    while (!c.atEnd()) {
        if (c.accept("role")) {
            const std::string_view role = c.word("role");
            b.role = sim::roleFromName(role);
            if (!b.role) {
                c.unexpected("role main, smb, cmb, lpu or other");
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
    if (!b.role && boards.count(b.name) == 0) {
        c.unexpected("role R for the new board \"" + b.name + "\"");
    }
    boards.insert(b.name);
    return b;
}

InterfaceStmt interfaceStmt(Cursor& c) {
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

PortStmt portStmt(Cursor& c) {
    PortStmt p;
    p.port = c.u32("port");
    const std::string_view state = c.word("up or down");
    if (state != "up" && state != "down") {
        c.unexpected("up or down");
    }
    p.up = state == "up";
    c.end();
    return p;
}

AibStmt aibStmt(Cursor& c) {
    AibStmt a;
    c.accept("pool");
    do {
        c.accept("pool");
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

DynResStmt dynResStmt(Cursor& c) {
    DynResStmt d;
    if (c.accept("clear")) {
        d.clear = true;
        c.end();
        return d;
    }
    c.keyword("add");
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

// ---- Observe ports ----

void address(Cursor& c, PortObserveCfg& cfg, bool destination, bool& v6Seen, bool& v4Seen) {
    const std::string what = destination ? "destination address" : "source address";
    if (isV6(c.peek())) {
        const sim::Ipv6Net a = c.ipv6(what);
        std::copy(a.begin(), a.end(), destination ? cfg.dipV6 : cfg.sipV6);
        v6Seen = true;
    } else {
        (destination ? cfg.dipV4 : cfg.sipV4) = c.ipv4(what);
        v4Seen = true;
    }
}

ObserveStmt observeStmt(Cursor& c) {
    ObserveStmt o;
    const std::string_view verb = c.word("add, change or del");
    if (verb == "add") {
        o.op = ObserveOp::Add;
    } else if (verb == "change") {
        o.op = ObserveOp::Change;
    } else if (verb == "del") {
        o.op = ObserveOp::Del;
    } else {
        c.unexpected("add, change or del");
    }
    PortObserveCfg& cfg = o.cfg;
    cfg.obIndex = c.u32("observe index");
    bool v6 = false;
    bool v4 = false;
    bool typed = false;
    while (!c.atEnd()) {
        if (c.accept("vr")) {
            cfg.vrId = static_cast<uint16_t>(c.u32("vr id", UINT16_MAX));
        } else if (o.op == ObserveOp::Del) {
            c.unexpected("vr N or end of statement");
        } else if (c.accept("vrf")) {
            cfg.vrfIndex = c.u32("vrf index");
        } else if (c.accept("dip")) {
            address(c, cfg, true, v6, v4);
        } else if (c.accept("sip")) {
            address(c, cfg, false, v6, v4);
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
            cfg.ipType = c.u32("ip type");
            typed = true;
        } else {
            c.unexpected("dip, sip, vr, vrf, out, ecmp-mark, ecmp-inhibit, tag, hdr or type");
        }
    }
    if (!typed && o.op != ObserveOp::Del) {
        cfg.ipType = v6 ? ERSPAN_IP_TYPE_V6 : (v4 ? ERSPAN_IP_TYPE_V4 : ERSPAN_IP_TYPE_NONE);
    }
    return o;
}

MirrorKey observeKey(Cursor& c) {
    MirrorKey key{};
    key.obIndex = c.u32("observe index");
    if (c.accept("vr")) {
        key.vrId = c.u32("vr id");
    }
    return key;
}

// ---- Faults ----

FaultStmt faultStmt(Cursor& c) {
    FaultStmt f;
    if (c.accept("clear")) {
        f.clear = true;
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
    const std::string_view mode = c.word("once, always or nth N");
    if (mode == "once") {
        f.rule.mode = sim::FaultMode::Once;
    } else if (mode == "always") {
        f.rule.mode = sim::FaultMode::Always;
    } else if (mode == "nth") {
        f.rule.mode = sim::FaultMode::Nth;
        f.rule.nth = c.u32("call number");
    } else {
        c.unexpected("once, always or nth N");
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

// ---- Show and expect ----

ShowStmt showStmt(Cursor& c) {
    static const std::vector<std::pair<std::string_view, ShowWhat>> names = {
        {"records", ShowWhat::Records}, {"aibs", ShowWhat::Aibs},
        {"ports", ShowWhat::Ports},     {"sync", ShowWhat::Sync},
        {"reports", ShowWhat::Reports}, {"memory", ShowWhat::Memory},
        {"boards", ShowWhat::Boards}};
    const std::string_view what = c.word("records, aibs, ports, boards, sync, reports or memory");
    ShowStmt s;
    bool known = false;
    for (const auto& [name, value] : names) {
        if (what == name) {
            s.what = value;
            known = true;
        }
    }
    if (!known) {
        c.unexpected("records, aibs, ports, boards, sync, reports or memory");
    }
    s.all = c.accept("all");
    c.end();
    return s;
}

enum class ValueKind { Number, Mac, Address, Word };

struct FieldRule {
    std::string_view name;
    ValueKind kind;
};

const std::vector<FieldRule> kRecordFields = {
    {"resolved", ValueKind::Number}, {"out", ValueKind::Number},  {"nh", ValueKind::Address},
    {"nh-if", ValueKind::Number},    {"mac", ValueKind::Mac},     {"vsi", ValueKind::Number},
    {"tag", ValueKind::Number},      {"attr", ValueKind::Number}, {"direct", ValueKind::Number},
    {"ecmp", ValueKind::Number},     {"cfg-out", ValueKind::Number},
    {"cfg-tag", ValueKind::Number},  {"type", ValueKind::Number}, {"dip", ValueKind::Address}};

const std::vector<FieldRule> kPortFields = {
    {"out", ValueKind::Number},      {"vsi", ValueKind::Number},  {"ecmp", ValueKind::Number},
    {"tag", ValueKind::Number},      {"attr", ValueKind::Number}, {"mac", ValueKind::Mac},
    {"aib2", ValueKind::Number},     {"aib1", ValueKind::Number},
    {"removals", ValueKind::Number}, {"programs", ValueKind::Number},
    {"origin", ValueKind::Word}};

const std::vector<FieldRule> kAibFields = {{"aib2", ValueKind::Number},
                                           {"aib1", ValueKind::Number},
                                           {"aib2-ver", ValueKind::Number},
                                           {"aib1-ver", ValueKind::Number}};

std::string names(const std::vector<FieldRule>& fields) {
    std::string out;
    for (const FieldRule& f : fields) {
        out += (out.empty() ? "" : ", ") + std::string(f.name);
    }
    return out;
}

// The wanted value, written as the interpreter writes found ones.
std::string value(Cursor& c, const FieldRule& field) {
    const std::string what = std::string(field.name) + " value";
    switch (field.kind) {
    case ValueKind::Number:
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
    }
    return {};
}

void fieldChecks(Cursor& c, const std::vector<FieldRule>& fields, ExpectStmt& e,
                 const std::string& also) {
    while (!c.atEnd()) {
        const std::string_view name = c.peek();
        const FieldRule* rule = nullptr;
        for (const FieldRule& f : fields) {
            if (f.name == name) {
                rule = &f;
            }
        }
        if (rule == nullptr) {
            c.unexpected(also + names(fields));
        }
        c.word("field");
        e.checks.push_back({std::string(name), value(c, *rule)});
    }
}

void countCheck(Cursor& c, ExpectStmt& e, bool atLeastOne) {
    if (c.accept("count")) {
        e.checks.push_back({"count", std::to_string(c.u64("count"))});
    } else if (atLeastOne) {
        e.checks.push_back({"count", "1", true});
    } else {
        c.unexpected("count N");
    }
    e.all = c.accept("all");
    c.end();
}

ExpectStmt expectStmt(Cursor& c) {
    ExpectStmt e;
    const bool no = c.accept("no");
    const std::string_view subject =
        c.word("record, port, sync, report, aibs, aib, memory, leaks or result");
    if (no && subject != "report" && subject != "sync") {
        c.unexpected("report or sync after \"expect no\"");
    }
    if (subject == "record") {
        e.subject = Subject::Record;
        e.key = observeKey(c);
        if (c.accept("absent")) {
            e.checks.push_back({"present", "no"});
            c.end();
        } else {
            e.checks.push_back({"present", "yes"});
            fieldChecks(c, kRecordFields, e, "absent, ");
        }
    } else if (subject == "port") {
        e.subject = Subject::Port;
        e.key.obIndex = c.u32("observe index");
        if (c.accept("not-programmed")) {
            e.checks.push_back({"programmed", "no"});
        } else {
            c.accept("programmed");
            e.checks.push_back({"programmed", "yes"});
        }
        fieldChecks(c, kPortFields, e, "programmed, not-programmed, ");
    } else if (subject == "sync") {
        e.subject = Subject::Sync;
        if (!c.accept("any") && number(c.peek())) {
            e.id = c.u32("table-sync id");
        }
        if (no) {
            e.checks.push_back({"count", "0"});
            e.all = c.accept("all");
            c.end();
        } else {
            countCheck(c, e, false);
        }
    } else if (subject == "report") {
        e.subject = Subject::Report;
        e.text = std::string(c.word("the text a report contains, in double quotes"));
        if (no) {
            e.checks.push_back({"count", "0"});
            e.all = c.accept("all");
            c.end();
        } else {
            countCheck(c, e, true);
        }
    } else if (subject == "aibs") {
        e.subject = Subject::Aibs;
        fieldChecks(c, {{"allocated", ValueKind::Number}, {"held", ValueKind::Number},
                        {"bound", ValueKind::Number}}, e, "");
        if (e.checks.empty()) {
            c.unexpected("allocated N, held N or bound N");
        }
    } else if (subject == "aib") {
        e.subject = Subject::Aib;
        e.key.obIndex = c.u32("observe index");
        const std::string_view state = c.word("bound or unbound");
        if (state != "bound" && state != "unbound") {
            c.unexpected("bound or unbound");
        }
        e.checks.push_back({"bound", state == "bound" ? "yes" : "no"});
        fieldChecks(c, kAibFields, e, "");
    } else if (subject == "memory") {
        e.subject = Subject::Memory;
        fieldChecks(c, {{"outstanding", ValueKind::Number}, {"errors", ValueKind::Number}}, e, "");
        if (e.checks.empty()) {
            c.unexpected("outstanding N or errors N");
        }
    } else if (subject == "leaks" || subject == "aib-leaks") {
        e.subject = Subject::Leaks;
        c.keyword("none");
        e.checks.push_back({"count", "0"});
        c.end();
    } else if (subject == "result") {
        e.subject = Subject::Result;
        e.text = std::string(c.word("entry point, e.g. ERSPAN_AddAib"));
        e.checks.push_back({"result", std::to_string(c.u64("result code"))});
        c.end();
    } else {
        c.unexpected("record, port, sync, report, aibs, aib, memory, leaks or result");
    }
    return e;
}

// ---- One line ----

Action action(Cursor& c, std::set<std::string>& boards) {
    const std::string_view verb = c.word("a statement");
    if (verb == "board") {
        return boardStmt(c, boards);
    }
    if (verb == "interface") {
        return interfaceStmt(c);
    }
    if (verb == "port" || verb == "link") {
        return portStmt(c);
    }
    if (verb == "route") {
        return routeStmt(c);
    }
    if (verb == "neigh") {
        return neighStmt(c, false);
    }
    if (verb == "host") {
        return neighStmt(c, true);
    }
    if (verb == "aib") {
        return aibStmt(c);
    }
    if (verb == "dynres") {
        return dynResStmt(c);
    }
    if (verb == "queue") {
        c.keyword("capacity");
        QueueStmt q{c.u32("queue capacity")};
        c.end();
        return q;
    }
    if (verb == "observe") {
        return observeStmt(c);
    }
    if (verb == "route-info") {
        RouteInfoStmt r{observeKey(c)};
        c.end();
        return r;
    }
    if (verb == "tick") {
        TickStmt t;
        if (!c.atEnd()) {
            t.count = c.u32("number of ticks");
        }
        c.end();
        return t;
    }
    if (verb == "fault") {
        return faultStmt(c);
    }
    if (verb == "load") {
        c.keyword("routes");
        LoadRoutesStmt l{std::string(c.word("route file")), {}};
        while (acceptVrf(c, l.vrf)) {
        }
        c.end();
        return l;
    }
    if (verb == "say") {
        SayStmt s;
        while (!c.atEnd()) {
            s.text += (s.text.empty() ? "" : " ") + std::string(c.word("text"));
        }
        return s;
    }
    if (verb == "show") {
        return showStmt(c);
    }
    if (verb == "expect") {
        return expectStmt(c);
    }
    c.unexpected("a statement: board, interface, port, route, neigh, host, aib, dynres, queue, "
                 "observe, route-info, tick, fault, load, say, show or expect (see --statements)");
}

// Takes a trailing `on BOARD[,BOARD...]` off the words.
std::vector<std::string> boardsOf(Words& words, const std::set<std::string>& known) {
    std::vector<std::string> out;
    if (words.size() < 3 || words[words.size() - 2] != "on" || words[0] == "say") {
        return out;
    }
    std::string_view list = words.back();
    words.resize(words.size() - 2);
    if (list == "all") {
        return {"all"};
    }
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string name(list.substr(0, comma));
        if (known.count(name) == 0) {
            throw Expected{"a board declared earlier (board NAME role R), not \"" + name + "\""};
        }
        out.push_back(name);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return out;
}

}  // namespace

std::string ParseError::message() const {
    return origin.file + ":" + std::to_string(origin.line) + ": " + origin.text + "\n  expected " +
           expected;
}

ParseResult parseScenario(const std::string& name, std::string_view text) {
    ParseResult result;
    result.scenario.name = name;
    std::set<std::string> boards = {sim::kMainBoard};
    Words words;
    uint32_t lineNo = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        Origin origin{name, lineNo, {}};
        const size_t first = line.find_first_not_of(" \t");
        const size_t last = line.find_last_not_of(" \t\r");
        origin.text = first == std::string_view::npos ? std::string()
                                                      : std::string(line.substr(first, last - first + 1));
        try {
            if (!splitWords(line, words)) {
                throw Expected{"a closing double quote"};
            }
            if (words.empty()) {
                continue;
            }
            Statement s;
            s.boards = boardsOf(words, boards);
            Cursor c(words);
            s.action = action(c, boards);
            s.origin = std::move(origin);
            result.scenario.statements.push_back(std::move(s));
        } catch (const Expected& e) {
            result.errors.push_back({std::move(origin), e.what});
        }
    }
    return result;
}

bool parseRouteLine(std::string_view line, RouteStmt& route, std::string& expected) {
    static thread_local Words words;
    if (!splitWords(line, words) || words.empty()) {
        expected = words.empty() ? "a route" : "a closing double quote";
        return false;
    }
    route = RouteStmt{};
    Cursor c(words);
    try {
        routePrefix(c, route);
        routeBody(c, route, false);
    } catch (const Expected& e) {
        expected = e.what;
        return false;
    }
    return true;
}

}  // namespace erspan_sim
