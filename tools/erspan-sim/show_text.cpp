// SPDX-License-Identifier: Apache-2.0
// The shared texts of the show views and route get.
#include "show_text.h"

#include <algorithm>

#include "cursor.h"
#include "runner.h"

namespace erspan_sim {

// Turns simulator objects into display lines and, beside them, key/value rows for the same facts.
// Small formatters give the fragments, shownOf joins them into a RouteShown for both address
// families, and routeShown is the way in to it. A view's Shown passes through showCapped, which
// bounds lines and rows before the Printer gets them. Text and row values are built separately, so
// a changed field usually needs both edited.
Action parseNoWords(Cursor& c, ParseContext&)
{
    c.end();
    return {};
}

void Shown::thing(std::string name, Values fields)
{
    // The line is built first because the next statement moves name and fields away.
    lines.push_back(name + " " + joined(fields));
    rows.emplace_back(std::move(name), std::move(fields));
}

void showCapped(Printer& printer, const std::string& title, Shown shown)
{
    if (shown.lines.size() > kMaxShownLines) {
        // The excess is counted before the resize loses it: 203 lines become 200 plus "... and 3
        // more".
        const size_t more = shown.lines.size() - kMaxShownLines;
        shown.lines.resize(kMaxShownLines);
        shown.lines.push_back("... and " + num(more) + " more");
    }
    // Rows are cut on their own count and get no marker. A route has one line but a row for itself
    // and one per next hop, so rows can reach the limit sooner.
    if (shown.rows.size() > kMaxShownLines) {
        shown.rows.resize(kMaxShownLines);
    }
    printer.show(title, shown.lines, shown.rows);
}

void showEachBoard(Runner& runner, const Statement& s, Shown (*view)(sim::Board&))
{
    for (sim::Board* b : runner.targets(s)) {
        showCapped(runner.printer(), std::string(sim::roleName(b->role())) + " board " + b->name(),
                   view(*b));
    }
}

std::string vrfText(const sim::Vrf& vrf)
{
    // Both ids must be zero to print nothing; vr 0 with vrf 5 still gives " vr 0 vrf 5". The
    // leading space lets the result be appended straight to a prefix.
    return vrf.vrId == 0 && vrf.vrfIndex == 0
               ? ""
               : " vr " + num(vrf.vrId) + " vrf " + num(vrf.vrfIndex);
}

namespace {

bool noAddress(const sim::Ipv6Key& ip)
{
    return std::all_of(ip.begin(), ip.end(), [](uint32_t w) { return w == 0; });
}

Values vrfValues(const sim::Vrf& vrf)
{
    return {{"vr", num(vrf.vrId)}, {"vrf", num(vrf.vrfIndex)}};
}

Values hopValues(const sim::NextHop4& h)
{
    Values v;
    // A zero address means no gateway, so the row has no "via" key.
    if (h.ip != 0) {
        v.emplace_back("via", sim::formatIpv4(h.ip));
    }
    v.emplace_back("dev", num(h.ifIndex));
    v.emplace_back("valid", num(h.valid));
    return v;
}

Values hopValues(const sim::NextHop6& h)
{
    Values v;
    if (!noAddress(h.ip)) {
        v.emplace_back("via", sim::formatIpv6Key(h.ip.data()));
    }
    v.emplace_back("dev", num(h.ifIndex));
    v.emplace_back("valid", num(h.valid));
    // The row carries the kind even when it is zero, while hopText prints only a nonzero one.
    v.emplace_back("nh-kind", num(h.nhKind));
    return v;
}

// Overloads of hopText and hopValues select the address family, so another hop type needs both,
// declared above this point.
template <class Route>
RouteShown shownOf(const Route& r, const std::string& prefix, const sim::Vrf& vrf)
{
    RouteShown shown{prefix + vrfText(vrf), {}};
    const bool direct = (r.flags & sim::kRouteDirect) != 0;
    Values route = {{"prefix", prefix}};
    const Values vrfFields = vrfValues(vrf);
    route.insert(route.end(), vrfFields.begin(), vrfFields.end());
    route.emplace_back("direct", direct ? "1" : "0");
    route.emplace_back("hops", num(r.nextHops.size()));
    shown.rows.emplace_back("route", std::move(route));
    for (const auto& h : r.nextHops) {
        shown.line += " " + hopText(h);
        // A hop row repeats the prefix but not the VRF, which stands in the route row pushed
        // before it.
        Values hop = {{"prefix", prefix}};
        const Values hopFields = hopValues(h);
        hop.insert(hop.end(), hopFields.begin(), hopFields.end());
        shown.rows.emplace_back("next-hop", std::move(hop));
    }
    shown.line += direct ? " direct" : "";
    return shown;
}

}  // namespace

std::string hopText(const sim::NextHop4& h)
{
    // The space after the address belongs to the "via" part, so a hop with no address, ifIndex 7
    // and valid 0 reads "dev 7 invalid".
    return (h.ip == 0 ? std::string("") : "via " + sim::formatIpv4(h.ip) + " ") + "dev " +
           num(h.ifIndex) + (h.valid == 0 ? " invalid" : "");
}

std::string hopText(const sim::NextHop6& h)
{
    return (noAddress(h.ip) ? std::string("") : "via " + sim::formatIpv6Key(h.ip.data()) + " ") +
           "dev " + num(h.ifIndex) + (h.valid == 0 ? " invalid" : "") +
           (h.nhKind != 0 ? " kind " + num(h.nhKind) : "");
}

std::string macText(const sim::Mac& m)
{
    return sim::formatMac(m.data());
}

std::string interfaceText(const sim::L3Service& l3, uint32_t ifIndex)
{
    uint32_t vsi = 0;
    // vsiOf returns 0 on success, and vsi is used only then.
    const bool hasVsi = l3.vsiOf(ifIndex, &vsi) == 0;
    return "if " + num(ifIndex) + (hasVsi ? " vsi " + num(vsi) : " no VSI") +
           (l3.supportsErspan(ifIndex) ? "" : " not ERSPAN-capable");
}

Values interfaceValues(const sim::L3Service& l3, uint32_t ifIndex)
{
    uint32_t vsi = 0;
    Values v = {{"if", num(ifIndex)}};
    if (l3.vsiOf(ifIndex, &vsi) == 0) {
        v.emplace_back("vsi", num(vsi));
    }
    v.emplace_back("erspan", l3.supportsErspan(ifIndex) ? "yes" : "no");
    return v;
}

std::string prefixText(const sim::Route4& r)
{
    return sim::formatIpv4(r.prefix.addr) + "/" + num(r.prefix.length);
}

std::string prefixText(const sim::Route6& r)
{
    return sim::formatIpv6Key(r.prefix.addr.data()) + "/" + num(r.prefix.length);
}

RouteShown routeShown(const sim::Route4& route, const sim::Vrf& vrf)
{
    return shownOf(route, prefixText(route), vrf);
}

RouteShown routeShown(const sim::Route6& route, const sim::Vrf& vrf)
{
    return shownOf(route, prefixText(route), vrf);
}

}  // namespace erspan_sim
