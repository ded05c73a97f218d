// SPDX-License-Identifier: Apache-2.0
// observe add, change and del: ERSPAN observe ports configured through the
// mirror core.
#include "statements/observe.h"

#include <algorithm>
#include <optional>

#include "statement_family.h"

namespace erspan_sim {
namespace grammar {
namespace {

void address(Cursor& c, PortObserveCfg& cfg, bool destination, std::optional<bool>& v6)
{
    const std::string what = destination ? "destination address" : "source address";
    const bool isSix = isV6(c.peek());
    if (v6 && *v6 != isSix) {
        c.unexpected(what + " of the same family as the other (" + (*v6 ? "IPv6" : "IPv4") + ")");
    }
    v6 = isSix;
    if (isSix) {
        const sim::Ipv6Net a = c.ipv6(what);
        std::copy(a.begin(), a.end(), destination ? cfg.dipV6 : cfg.sipV6);
    } else {
        (destination ? cfg.dipV4 : cfg.sipV4) = c.ipv4(what);
    }
}

}  // namespace

ObserveStmt observe(Cursor& c, ObserveOp op)
{
    ObserveStmt o;
    o.op = op;
    PortObserveCfg& cfg = o.cfg;
    o.obWord = c.at();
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
    const uint32_t family =
        !v6 ? ERSPAN_IP_TYPE_NONE : (*v6 ? ERSPAN_IP_TYPE_V6 : ERSPAN_IP_TYPE_V4);
    // The library reads the addresses of the family the type names: a type of
    // the other family would store addresses never written.
    const bool contradicts =
        v6 && type && (*type == ERSPAN_IP_TYPE_V4 || *type == ERSPAN_IP_TYPE_V6) && *type != family;
    if (contradicts) {
        c.unexpected("type " + std::to_string(family) + " for " + (*v6 ? "IPv6" : "IPv4") +
                     " addresses, or no type (it follows the addresses)");
    }
    cfg.ipType = type.value_or(family);
    return o;
}

}  // namespace grammar

namespace {

// observe add takes an index not in use; observe del frees it.
void check(const Statement& s, ParseContext& ctx)
{
    const auto& o = s.action.as<ObserveStmt>();
    const uint32_t ob = o.cfg.obIndex;
    if (o.op == ObserveOp::Add) {
        const auto known = ctx.facts.observes().find(ob);
        if (known != ctx.facts.observes().end()) {
            throw Refused{"observe " + num(ob) + " is in use since line " + num(known->second) +
                              ": observe change changes it, observe del removes it first",
                          o.obWord};
        }
        ctx.facts.addObserve(ob, s.origin.line);
    } else if (o.op == ObserveOp::Del) {
        ctx.facts.removeObserve(ob);
    }
}

void run(Runner& runner, const Statement& s)
{
    const auto& o = s.action.as<ObserveStmt>();
    sim::MirrorCore& core = runner.chassis().core();
    if (o.op == ObserveOp::Del) {
        const sim::RemoveResult r = core.removeObservePort(sim::keyOf(o.cfg));
        if (r.delArp == sim::code::kNotFound && r.delAib == sim::code::kNotFound) {
            runner.printer().note("no observe port " + sim::keyText(sim::keyOf(o.cfg)) +
                                  " is configured: nothing called");
        }
        return;
    }
    if (o.op == ObserveOp::Change) {
        core.changeObservePort(o.cfg);
    } else {
        core.addObservePort(o.cfg);
    }
}

template <ObserveOp op>
Action parse(Cursor& c, ParseContext&)
{
    return grammar::observe(c, op);
}

}  // namespace

const StatementFamily& statementFamily_observe()
{
    static const StatementFamily kFamily{
        kMirrorCoreSection + 10,
        {
            {"observe add",
             "OB dip ADDR [sip ADDR] [vr N] [vrf N] [out IF] [ecmp-mark N] [ecmp-inhibit N] [tag N] "
             "[hdr N] [type T]",
             "observe add 7 dip 10.9.0.9 sip 192.0.2.1 ecmp-mark 1",
             "Configures an ERSPAN observe port through the mirror core: AddArp and AddAib on the\n"
             "main board, table-sync, programming on every board. The family of the addresses sets\n"
             "the ip type unless type is given (a type of the other family is refused); out is the\n"
             "required out interface.",
             BoardRule::None, true, parse<ObserveOp::Add>, run, false, check},
            {"observe change", "OB ... (as observe add)", "observe change 7 dip 10.9.0.10",
             "Removes the port first, then adds it with the new configuration.", BoardRule::None,
             true, parse<ObserveOp::Change>, run, false, check},
            {"observe del", "OB [vr N]", "observe del 7",
             "Removes the observe port (DelArp, DelAib).", BoardRule::None, true,
             parse<ObserveOp::Del>, run, false, check},
        }};
    return kFamily;
}

}  // namespace erspan_sim
