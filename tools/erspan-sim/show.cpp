// SPDX-License-Identifier: Apache-2.0
// show and route get: the switch's tables as they stand, in the field names
// that expect uses.
#include <algorithm>
#include <set>

#include "runner.h"
#include "statement_table.h"

namespace erspan_sim {
namespace {

// The most lines one table shows: a loaded FIB holds a million routes.
constexpr size_t kMaxShownLines = 200;

// Turns the simulated switch's state into two matching forms, text lines and named rows of fields,
// and hands both to the printer. A show statement either prints one block for the whole request
// (table-sync, reports, memory, differences, one observe index) or goes on to a block for each
// board it targets. Route get looks one destination up on each targeted board and follows the next
// hops to interface, neighbour entry and link. Views of the last step depend on the runner, which
// drops older messages and moves its marks when a step begins. The long views are cut to a fixed
// size just before printing, after sorting where there is any.
void capRows(Printer::Rows& rows) {
    if (rows.size() > kMaxShownLines) {
        rows.resize(kMaxShownLines);
    }
}

void capLines(std::vector<std::string>& lines) {
    if (lines.size() > kMaxShownLines) {
        // Counted before the resize, which would lose the number. 203 lines become 200 and a
        // closing "... and 3 more", so a cut block has 201 lines.
        const size_t more = lines.size() - kMaxShownLines;
        lines.resize(kMaxShownLines);
        lines.push_back("... and " + num(more) + " more");
    }
}

// Empty when both numbers are zero, so lines for that VRF stay short. If either is set both are
// told, as in " vr 0 vrf 5". The leading space is part of the text because callers append it
// directly.
std::string vrfText(const sim::Vrf& vrf) {
    return vrf.vrId == 0 && vrf.vrfIndex == 0
               ? ""
               : " vr " + num(vrf.vrId) + " vrf " + num(vrf.vrfIndex);
}

std::string hopText(const sim::NextHop4& h) {
    return (h.ip == 0 ? std::string("") : "via " + sim::formatIpv4(h.ip) + " ") + "dev " +
           num(h.ifIndex) + (h.valid == 0 ? " invalid" : "");
}

// The IPv6 form has no gateway only when every word of the address is zero. The kind is told only
// when it is not zero, whereas the row always carries it.
std::string hopText(const sim::NextHop6& h) {
    const bool none = std::all_of(h.ip.begin(), h.ip.end(), [](uint32_t w) { return w == 0; });
    return (none ? std::string("") : "via " + sim::formatIpv6Key(h.ip.data()) + " ") + "dev " +
           num(h.ifIndex) + (h.valid == 0 ? " invalid" : "") +
           (h.nhKind != 0 ? " kind " + num(h.nhKind) : "");
}

std::string macText(const sim::Mac& m) {
    return sim::formatMac(m.data());
}

std::string linkText(const sim::L3Service& l3, uint32_t port) {
    return "port " + num(port) + (l3.linkUp(port) ? " up" : " down");
}

std::string interfaceText(const sim::L3Service& l3, uint32_t ifIndex) {
    uint32_t vsi = 0;
    // vsiOf answers 0 on success, and vsi is used only then; otherwise the text says "no VSI"
    // instead of showing the initial 0 as if it were one.
    const bool hasVsi = l3.vsiOf(ifIndex, &vsi) == 0;
    return "if " + num(ifIndex) + (hasVsi ? " vsi " + num(vsi) : " no VSI") +
           (l3.supportsErspan(ifIndex) ? "" : " not ERSPAN-capable");
}

// Neighbour keys have room for an IPv6 address; an IPv4 address sits in the first word, hence
// ip[0].
std::string arpText(const sim::L3Service::NeighbourKey& k, const sim::ArpNeighbour& n) {
    return sim::formatIpv4(k.ip[0]) + " dev " + num(k.ifIndex) + vrfText(k.vrf) + " lladdr " +
           macText(n.mac) + " port " + num(n.outIfIndex) + " tag " + num(n.tag) + " attr " +
           num(n.attr) + (n.arpType == sim::kArpTypeFake ? " fake" : "");
}

// Takes the whole key as the address, and names usability only when the flag is clear. IPv6 host
// entries are told through this too.
std::string ndText(const sim::L3Service::NeighbourKey& k, const sim::NdNeighbour& n) {
    return sim::formatIpv6Key(k.ip.data()) + " dev " + num(k.ifIndex) + vrfText(k.vrf) +
           " lladdr " + macText(n.mac) + " port " + num(n.outIfIndex) + " tag " + num(n.tag) +
           " attr " + num(n.attr) + ((n.ndFlags & sim::kNdUsable) == 0 ? " unusable" : "");
}

// Unlike vrfText this keeps zeros, so a row has both fields whatever the VRF.
Values vrfValues(const sim::Vrf& vrf) {
    return {{"vr", num(vrf.vrId)}, {"vrf", num(vrf.vrfIndex)}};
}

// Leaves "via" out when there is no gateway, so a reader of the rows must treat that field as
// optional. "valid" is there either way, unlike in the text.
Values hopValues(const sim::NextHop4& h) {
    Values v;
    if (h.ip != 0) {
        v.emplace_back("via", sim::formatIpv4(h.ip));
    }
    v.emplace_back("dev", num(h.ifIndex));
    v.emplace_back("valid", num(h.valid));
    return v;
}

Values hopValues(const sim::NextHop6& h) {
    Values v;
    if (!std::all_of(h.ip.begin(), h.ip.end(), [](uint32_t w) { return w == 0; })) {
        v.emplace_back("via", sim::formatIpv6Key(h.ip.data()));
    }
    v.emplace_back("dev", num(h.ifIndex));
    v.emplace_back("valid", num(h.valid));
    v.emplace_back("nh-kind", num(h.nhKind));
    return v;
}

// "if" must stay the first field: route get skips exactly one field when it appends these to a
// next-hop row. "vsi" is present only when the interface has one.
Values interfaceValues(const sim::L3Service& l3, uint32_t ifIndex) {
    uint32_t vsi = 0;
    Values v = {{"if", num(ifIndex)}};
    if (l3.vsiOf(ifIndex, &vsi) == 0) {
        v.emplace_back("vsi", num(vsi));
    }
    v.emplace_back("erspan", l3.supportsErspan(ifIndex) ? "yes" : "no");
    return v;
}

// Holds the fields ARP and ND entries share. The address comes in as text because the two families
// format it differently, and callers append what only one family has, "fake" or "usable".
template <class Neighbour>
Values neighbourValues(const char* family, const std::string& ip,
                       const sim::L3Service::NeighbourKey& k, const Neighbour& n) {
    Values v = {{"family", family}, {"ip", ip}, {"dev", num(k.ifIndex)}};
    const Values vrf = vrfValues(k.vrf);
    v.insert(v.end(), vrf.begin(), vrf.end());
    v.emplace_back("mac", macText(n.mac));
    v.emplace_back("port", num(n.outIfIndex));
    v.emplace_back("tag", num(n.tag));
    v.emplace_back("attr", num(n.attr));
    return v;
}

// A route's line and its rows (the route, then each next hop), in one entry
// so that sorting the lines keeps the rows with them.
struct RouteShown {
    std::string line;
    Printer::Rows rows;
    bool operator<(const RouteShown& other) const { return line < other.line; }
};

// Serves both address families; the overload of hopText and hopValues follows from the type of the
// next hops. The order of the rows is relied on elsewhere: row 0 is the route and row n + 1 is
// next hop n, which is how route get finds the row to extend.
template <class Route>
RouteShown routeShown(const Route& r, const std::string& prefix, const sim::Vrf& vrf) {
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
        // The prefix is repeated in each next-hop row, so the row can be tied to its route without
        // counting positions.
        Values hop = {{"prefix", prefix}};
        const Values hopFields = hopValues(h);
        hop.insert(hop.end(), hopFields.begin(), hopFields.end());
        shown.rows.emplace_back("next-hop", std::move(hop));
    }
    shown.line += direct ? " direct" : "";
    return shown;
}

}  // namespace

// The cases that return have printed their own block. Whatever falls to the default is a view of a
// single board and is printed by the loop at the end, one block per target.
void Runner::exec(const Statement& s, const ShowStmt& show) {
    switch (show.what) {
    case ShowWhat::Sync:
        return showSync(s, show.all);
    case ShowWhat::Reports:
        return showReports(s);
    case ShowWhat::Memory:
        return showMemory();
    case ShowWhat::Diff:
        return showDiff(s);
    case ShowWhat::Bus:
        return showBus();
    case ShowWhat::Observe: {
        std::vector<std::string> lines;
        Printer::Rows rows;
        // A board a line, each thing it holds on an indented line of its own.
        for (sim::Board* b : targets(s)) {
            // Fetched once and used for both forms, so the lines and the rows cannot disagree.
            const Printer::Rows parts = holdingParts(*b, show.obIndex);
            // A board that holds nothing still gets its line, "name: nothing", but adds no row.
            lines.push_back(b->name() + (parts.empty() ? ": nothing" : ":"));
            for (const auto& [thing, fields] : parts) {
                lines.push_back("  " + thing + " " + joined(fields));
                // One block covers several boards here, so each row starts with the board's name;
                // in the per-board views the title carries it.
                Values withBoard = {{"board", b->name()}};
                withBoard.insert(withBoard.end(), fields.begin(), fields.end());
                rows.emplace_back(thing, std::move(withBoard));
            }
        }
        return printer_.show("observe index " + num(show.obIndex), lines, rows);
    }
    default:
        break;
    }
    for (sim::Board* b : targets(s)) {
        showBoard(*b, show.what);
    }
}

// Each case only fills lines and rows; the cut and the printing are shared at the end. A new view
// therefore needs a case here that breaks rather than returns, and it must not be caught earlier
// in exec.
void Runner::showBoard(sim::Board& b, ShowWhat what) {
    std::vector<std::string> lines;
    Printer::Rows rows;
    // A line that is a thing's fields, and the same as a row for --json.
    const auto thing = [&](std::string name, Values fields) {
        lines.push_back(name + " " + joined(fields));
        // Both arguments are moved away here, so the line has to be built from them first.
        rows.emplace_back(std::move(name), std::move(fields));
    };
    const std::string title = std::string(sim::roleName(b.role())) + " board " + b.name();
    const sim::L3Service& l3 = b.l3();
    switch (what) {
    case ShowWhat::Boards: {
        // Two lines and two rows: what the board answers about its role, then its table-sync
        // values.
        const sim::RoleAnswers& a = b.answers();
        const Values answers = {{"mmb", num(a.isMmb)},
                                {"smb-or-cmb", num(a.isSmbOrCmb)},
                                {"lpu", num(a.lpuCapability)},
                                {"dyn-alloc", num(a.needDynAllocRes)},
                                {"capacity", num(a.capacityValue)},
                                {"capacity-code", num(a.capacityCode)},
                                {"aib1-flag", num(a.aib1Flag)}};
        lines.push_back(joined(answers));
        rows.emplace_back("answers", answers);
        const Values sync = syncValues(b);
        lines.push_back(joined(sync));
        rows.emplace_back("table-sync", sync);
        break;
    }
    // Four tables follow one another in a single block: configurations, mirror ARP records, AIB
    // pairs and dynamic resources. They share one limit, so a long early table can push the later
    // ones out.
    case ShowWhat::Records:
        for (const PortObserveCfg& cfg : b.db().configs().rows()) {
            thing("configuration", valuesOf(cfg));
        }
        for (const MirrorArp& rec : b.db().mirrorArps().rows()) {
            thing("mirror-arp", valuesOf(rec));
        }
        for (const AibRes& res : b.db().aibRes().rows()) {
            thing("aib-pair", valuesOf(res));
        }
        for (const DynResource& res : b.db().dynResources()) {
            thing("dyn-res", {{"type", num(res.resType)},
                              {"res", num(res.resIndex)},
                              {"bitmap", num(res.obBitmap)},
                              {"mirror", num(res.mirrorId)}});
        }
        break;
    case ShowWhat::Aibs: {
        lines.push_back("free: aib2 " + num(b.aib().poolFree(sim::kAib2)) + ", aib1 " +
                        num(b.aib().poolFree(sim::kAib1)));
        rows.emplace_back("free", Values{{"aib2", num(b.aib().poolFree(sim::kAib2))},
                                         {"aib1", num(b.aib().poolFree(sim::kAib1))}});
        const auto aib = [&](const char* state, const sim::AibRecord& a) {
            lines.push_back(std::string(state) + sim::describe(a));
            // The row's name is the state up to its first space, so the padding that lines up the
            // text stays out of it: "held      " gives "held". A state passed in must therefore
            // contain a space, or the search finds no length to cut at.
            rows.emplace_back(std::string(state, std::string_view(state).find(' ')),
                              Values{{"kind", a.kind == sim::kAib2 ? "aib2" : "aib1"},
                                     {"id", num(a.id)},
                                     {"ver", num(a.version)},
                                     {"owner", num(a.owner)}});
        };
        for (const sim::AibRecord& a : b.aib().allocated()) {
            aib("allocated ", a);
        }
        for (const sim::AibRecord& a : b.aib().held()) {
            aib("held      ", a);
        }
        // Bindings are kept by observe index, which is not part of the pair's own values, so it is
        // put in front of them in both forms.
        for (const auto& [obIndex, pair] : b.aib().bindings()) {
            lines.push_back("bound     ob=" + num(obIndex) + " " + joined(valuesOf(pair)));
            Values fields = {{"ob", num(obIndex)}};
            const Values pairFields = valuesOf(pair);
            fields.insert(fields.end(), pairFields.begin(), pairFields.end());
            rows.emplace_back("bound", std::move(fields));
        }
        break;
    }
    case ShowWhat::Ports:
        for (const auto& [obIndex, port] : b.observe().ports()) {
            // The address type comes from the configuration with the same observe index, not from
            // the port. It stays 0 when no configuration matches, as for a port whose
            // configuration is gone, and the last match wins if there are several.
            uint32_t ipType = 0;
            for (const PortObserveCfg& cfg : b.db().configs().rows()) {
                ipType = cfg.obIndex == obIndex ? cfg.ipType : ipType;
            }
            Values fields = {{"ob", num(obIndex)}};
            const Values portFields =
                valuesOf(PortView{&port, b.observe().head(obIndex), nullptr, ipType});
            fields.insert(fields.end(), portFields.begin(), portFields.end());
            thing("port", std::move(fields));
        }
        // Heads are listed on their own as well, after the ports, so a head shows even when no
        // port uses its index.
        for (const auto& [obIndex, head] : b.observe().heads()) {
            thing("head", valuesOf(head));
        }
        break;
    case ShowWhat::Routes: {
        // Routes of all VRFs and both families are gathered before sorting. Cutting earlier would
        // keep whichever routes the tables happened to yield first.
        std::vector<RouteShown> routes;
        for (const auto& [vrf, fib] : l3.fib4s()) {
            fib.forEach([&](const sim::Route4& r) {
                routes.push_back(routeShown(
                    r, sim::formatIpv4(r.prefix.addr) + "/" + num(r.prefix.length), vrf));
            });
        }
        for (const auto& [vrf, fib] : l3.fib6s()) {
            fib.forEach([&](const sim::Route6& r) {
                routes.push_back(routeShown(
                    r, sim::formatIpv6Key(r.prefix.addr.data()) + "/" + num(r.prefix.length), vrf));
            });
        }
        std::sort(routes.begin(), routes.end());  // the tables hash: sorted, every run alike
        for (RouteShown& r : routes) {
            lines.push_back(std::move(r.line));
            // A route is one line but one row plus one per next hop, so rows reach their limit
            // sooner. With two next hops each, 66 routes take 198 rows and the 67th keeps only two
            // of its three.
            rows.insert(rows.end(), r.rows.begin(), r.rows.end());
        }
        break;
    }
    case ShowWhat::Neigh:
        for (const auto& [k, n] : l3.arpTable()) {
            lines.push_back("arp " + arpText(k, n));
            Values v = neighbourValues("arp", sim::formatIpv4(k.ip[0]), k, n);
            v.emplace_back("fake", n.arpType == sim::kArpTypeFake ? "yes" : "no");
            rows.emplace_back("neighbour", std::move(v));
        }
        for (const auto& [k, n] : l3.ndTable()) {
            lines.push_back("nd " + ndText(k, n));
            Values v = neighbourValues("nd", sim::formatIpv6Key(k.ip.data()), k, n);
            v.emplace_back("usable", (n.ndFlags & sim::kNdUsable) != 0 ? "yes" : "no");
            rows.emplace_back("neighbour", std::move(v));
        }
        // Host entries have the neighbour tables' types and reuse their text. Their rows carry
        // "family" to tell IPv4 from IPv6, but neither "fake" nor "usable".
        for (const auto& [k, n] : l3.hosts4()) {
            lines.push_back("host " + arpText(k, n));
            rows.emplace_back("host", neighbourValues("arp", sim::formatIpv4(k.ip[0]), k, n));
        }
        for (const auto& [k, n] : l3.hosts6()) {
            lines.push_back("host " + ndText(k, n));
            rows.emplace_back("host", neighbourValues("nd", sim::formatIpv6Key(k.ip.data()), k, n));
        }
        break;
    case ShowWhat::Links:
        for (const auto& [port, up] : l3.ports()) {
            lines.push_back("port " + num(port) + (up ? " up" : " down"));
            rows.emplace_back("link", Values{{"port", num(port)}, {"up", up ? "yes" : "no"}});
        }
        break;
    case ShowWhat::Interfaces:
        for (const auto& [ifIndex, intf] : l3.interfaces()) {
            lines.push_back(interfaceText(l3, ifIndex));
            rows.emplace_back("interface", interfaceValues(l3, ifIndex));
        }
        break;
    default:
        break;
    }
    // The limit applies to the whole block, not to each table in it. Lines and rows are cut
    // separately, so the number in the closing line counts lines and says nothing of the rows.
    capLines(lines);
    if (rows.size() > kMaxShownLines) {
        rows.resize(kMaxShownLines);
    }
    printer_.show(title, lines, rows);
}

void Runner::showSync(const Statement& s, bool all) {
    std::vector<std::string> lines;
    Printer::Rows rows;
    const std::vector<std::string> from = fromBoards(s);
    // An empty list means any board, which is what fromBoards gives for a statement without `on`
    // or with all boards.
    const auto named = [&](const std::string& board) {
        return from.empty() || std::find(from.begin(), from.end(), board) != from.end();
    };
    if (all) {
        // The totals cover only the steps before the last, so the messages still on the bus are
        // added. This must be a copy: beginStep adds those same messages to the member when it
        // drops them. With 5 counted and 2 on the bus this shows 7, and the next step brings the
        // member to 7, not 9.
        std::map<std::pair<uint32_t, std::string>, uint64_t> counts = syncTotals_;
        for (const sim::SyncMessage& m : chassis().bus().posted()) {
            ++counts[{m.tableId, m.from}];
        }
        // The map orders by table id and then by sender, so the lines come out the same on every
        // run.
        for (const auto& [key, count] : counts) {
            if (named(key.second)) {
                const Values v = {{"id", num(key.first)}, {"from", key.second}, {"count", num(count)}};
                lines.push_back(joined(v));
                rows.emplace_back("count", v);
            }
        }
        capLines(lines);
        capRows(rows);
        return printer_.show("table-sync messages since the start", lines, rows);
    }
    // No mark is needed here, since the bus was emptied when the last step began. After a tick of
    // several cycles it holds the last cycle's messages only.
    for (const sim::SyncMessage& m : chassis().bus().posted()) {
        if (named(m.from)) {
            const Values v = valuesOf(SyncView{&m});
            lines.push_back(joined(v));
            rows.emplace_back("sync", v);
        }
    }
    capLines(lines);
    capRows(rows);
    printer_.show("table-sync messages of the last step", lines, rows);
}

void Runner::showReports(const Statement& s) {
    std::vector<std::string> lines;
    Printer::Rows rows;
    const std::vector<std::string> from = fromBoards(s);
    for (const sim::Report& r : chassis().reports().since(marks_.reports)) {
        if (from.empty() || std::find(from.begin(), from.end(), r.board) != from.end()) {
            // codeOrLevel has two meanings: a code for a diagnostic log, a level for the other
            // kinds. Both the wording of the line and the name of the row's field depend on it.
            const bool diag = r.kind == sim::ReportKind::DiagLog;
            lines.push_back("[" + r.board + "] " + sim::reportKindName(r.kind) + " " +
                            (diag ? codeText(r.codeOrLevel) : "level " + num(r.codeOrLevel)) +
                            ": " + r.text);
            rows.emplace_back("report", Values{{"board", r.board},
                                               {"kind", sim::reportKindName(r.kind)},
                                               {diag ? "code" : "level", num(r.codeOrLevel)},
                                               {"text", r.text}});
        }
    }
    capLines(lines);
    capRows(rows);
    printer_.show("reports of the last step", lines, rows);
}

// The figures are the chassis' own, so no statement is passed in and `on` has no effect here.
void Runner::showMemory() {
    const sim::MirrorMemory& m = chassis().memory();
    // These two lines come first whatever the state, so an empty memory still shows its counts,
    // and the totals survive when a long list below is cut.
    std::vector<std::string> lines = {
        "outstanding " + num(m.outstanding().size()) + " blocks, " + num(m.currentBytes()) +
            " bytes; peak " + num(m.peakCount()) + " blocks, " + num(m.peakBytes()) + " bytes",
        num(m.allocCount()) + " allocations, " + num(m.freeCount()) + " frees, " +
            num(m.errors().size()) + " errors"};
    // The first two lines' counts are one row.
    Printer::Rows rows = {{"memory", Values{{"outstanding", num(m.outstanding().size())},
                                            {"current-bytes", num(m.currentBytes())},
                                            {"peak", num(m.peakCount())},
                                            {"peak-bytes", num(m.peakBytes())},
                                            {"allocations", num(m.allocCount())},
                                            {"frees", num(m.freeCount())},
                                            {"errors", num(m.errors().size())}}}};
    for (const sim::Allocation& a : m.outstanding()) {
        lines.push_back("outstanding " + num(a.size) + " bytes from " + a.file + ":" +
                        num(a.line) + " on " + a.board);
        rows.emplace_back("outstanding", Values{{"size", num(a.size)},
                                                {"at", a.file + ":" + num(a.line)},
                                                {"board", a.board}});
    }
    // Errors follow the outstanding blocks and may be cut off behind a long list of them; the
    // count in the second line still tells how many there are.
    for (const sim::MemoryError& e : m.errors()) {
        lines.push_back("error: " + e.what + " at " + e.file + ":" + num(e.line));
        rows.emplace_back("error", Values{{"error", e.what}, {"at", e.file + ":" + num(e.line)}});
    }
    capLines(lines);
    capRows(rows);
    printer_.show("mirror memory", lines, rows);
}

void Runner::showDiff(const Statement& s) {
    const std::vector<sim::Board*> boards = targets(s);
    Printer::Rows rows;
    // Adds nothing when fewer than two boards are targeted; the check of each board against itself
    // below still runs then.
    std::vector<std::string> lines = differences(boards, &rows);
    // A board can disagree with itself too: its programmed port is not its record.
    for (sim::Board* b : boards) {
        // The union of both sources: an index with only a record or only a programmed port is
        // checked too, and one with both is checked once.
        std::set<uint32_t> obs;
        for (const MirrorArp& rec : b->db().mirrorArps().rows()) {
            obs.insert(rec.obIndex);
        }
        for (const auto& [ob, port] : b->observe().ports()) {
            obs.insert(ob);
        }
        for (uint32_t ob : obs) {
            // Empty text means the port and the record do not disagree, and nothing is told.
            if (const std::string port = portAgainstRecord(*b, ob); !port.empty()) {
                lines.push_back("ob " + num(ob) + " on " + b->name() + ", its port and its record: " +
                                port);
                rows.emplace_back("port-against-record",
                                  Values{{"ob", num(ob)}, {"board", b->name()}, {"differs", port}});
            }
        }
    }
    capLines(lines);
    capRows(rows);
    printer_.show("differences between boards (first board's value/other's)", lines, rows);
}

// Prints one block per targeted board, since each board has its own tables. The IPv4 and IPv6
// branches mirror each other and differ in the neighbour table, the address type and the last flag
// told, so a change to one usually belongs in the other.
void Runner::exec(const Statement& s, const RouteGetStmt& r) {
    for (sim::Board* b : targets(s)) {
        const sim::L3Service& l3 = b->l3();
        std::vector<std::string> lines;
        Printer::Rows rows;
        const std::string dest = r.v6 ? sim::formatIpv6Key(r.ip6.data()) : sim::formatIpv4(r.ip4);
        if (!r.v6) {
            const auto fib = l3.fib4s().find(r.vrf);
            // A VRF without a table and a table without a matching route both end as null and read
            // "no route", with no row.
            const sim::Route4* route = fib == l3.fib4s().end() ? nullptr : fib->second.lookup(r.ip4);
            if (route == nullptr) {
                lines.push_back("no route");
            } else {
                const bool direct = (route->flags & sim::kRouteDirect) != 0;
                // Only the rows are taken from routeShown; the line is worded anew below, with the
                // next hops on lines of their own. The prefix is that of the matched route, not
                // the address asked for.
                rows = routeShown(*route,
                                  sim::formatIpv4(route->prefix.addr) + "/" + num(route->prefix.length),
                                  r.vrf)
                           .rows;
                lines.push_back("route " + sim::formatIpv4(route->prefix.addr) + "/" +
                                num(route->prefix.length) + (direct ? " direct" : "") + ", " +
                                num(route->nextHops.size()) +
                                (route->nextHops.size() == 1 ? " next hop" : " next hops"));
                for (const sim::NextHop4& h : route->nextHops) {
                    const uint32_t neighbour = direct || h.ip == 0 ? r.ip4 : h.ip;
                    auto& arps = l3.arpTable();
                    const auto found =
                        arps.find(sim::L3Service::NeighbourKey{r.vrf, h.ifIndex, {neighbour, 0, 0, 0}});
                    std::string line = hopText(h) + ": " + interfaceText(l3, h.ifIndex) + "; ";
                    // The address of h gives its position in the vector, and 1 is added for the
                    // route's row in front. This works only while h is a reference to the element;
                    // a copy in the loop would give a meaningless offset.
                    Values& hop = rows.at(static_cast<size_t>(&h - route->nextHops.data()) + 1).second;
                    const Values intf = interfaceValues(l3, h.ifIndex);
                    // Skips the leading "if", because the hop's row already names the interface as
                    // "dev".
                    hop.insert(hop.end(), intf.begin() + 1, intf.end());
                    hop.emplace_back("ip", sim::formatIpv4(neighbour));
                    // Without an entry the row ends at "neighbour" none; mac, port and link state
                    // exist only when one was found.
                    if (found == arps.end()) {
                        line += "no ARP entry for " + sim::formatIpv4(neighbour);
                        hop.emplace_back("neighbour", "none");
                    } else {
                        hop.emplace_back("neighbour", "arp");
                        hop.emplace_back("mac", macText(found->second.mac));
                        hop.emplace_back("port", num(found->second.outIfIndex));
                        hop.emplace_back("up", l3.linkUp(found->second.outIfIndex) ? "yes" : "no");
                        hop.emplace_back("fake", found->second.arpType == sim::kArpTypeFake ? "yes" : "no");
                        line += "arp " + macText(found->second.mac) + " " +
                                linkText(l3, found->second.outIfIndex) +
                                (found->second.arpType == sim::kArpTypeFake ? " fake" : "");
                    }
                    lines.push_back(line);
                }
            }
        } else {
            const auto fib = l3.fib6s().find(r.vrf);
            const sim::Route6* route = fib == l3.fib6s().end() ? nullptr : fib->second.lookup(r.ip6);
            if (route == nullptr) {
                lines.push_back("no route");
            } else {
                const bool direct = (route->flags & sim::kRouteDirect) != 0;
                rows = routeShown(*route,
                                  sim::formatIpv6Key(route->prefix.addr.data()) + "/" +
                                      num(route->prefix.length),
                                  r.vrf)
                           .rows;
                lines.push_back("route " + sim::formatIpv6Key(route->prefix.addr.data()) + "/" +
                                num(route->prefix.length) + (direct ? " direct" : "") + ", " +
                                num(route->nextHops.size()) +
                                (route->nextHops.size() == 1 ? " next hop" : " next hops"));
                for (const sim::NextHop6& h : route->nextHops) {
                    const bool none =
                        std::all_of(h.ip.begin(), h.ip.end(), [](uint32_t w) { return w == 0; });
                    // The same choice as for IPv4, with the all-words test standing in for the
                    // comparison with zero.
                    const sim::Ipv6Key neighbour = direct || none ? r.ip6 : h.ip;
                    auto& nds = l3.ndTable();
                    const auto found = nds.find(sim::L3Service::NeighbourKey{r.vrf, h.ifIndex, neighbour});
                    std::string line = hopText(h) + ": " + interfaceText(l3, h.ifIndex) + "; ";
                    // Relies on the same row order as the IPv4 branch: the route first, then the
                    // next hops in sequence.
                    Values& hop = rows.at(static_cast<size_t>(&h - route->nextHops.data()) + 1).second;
                    const Values intf = interfaceValues(l3, h.ifIndex);
                    hop.insert(hop.end(), intf.begin() + 1, intf.end());
                    hop.emplace_back("ip", sim::formatIpv6Key(neighbour.data()));
                    if (found == nds.end()) {
                        line += "no ND entry for " + sim::formatIpv6Key(neighbour.data());
                        hop.emplace_back("neighbour", "none");
                    } else {
                        hop.emplace_back("neighbour", "nd");
                        hop.emplace_back("mac", macText(found->second.mac));
                        hop.emplace_back("port", num(found->second.outIfIndex));
                        hop.emplace_back("up", l3.linkUp(found->second.outIfIndex) ? "yes" : "no");
                        // The row states usability either way, while the line mentions it only
                        // when the entry is unusable.
                        hop.emplace_back("usable",
                                         (found->second.ndFlags & sim::kNdUsable) != 0 ? "yes" : "no");
                        line += "nd " + macText(found->second.mac) + " " +
                                linkText(l3, found->second.outIfIndex) +
                                ((found->second.ndFlags & sim::kNdUsable) == 0 ? " unusable" : "");
                    }
                    lines.push_back(line);
                }
            }
        }
        // Printed uncut, as the block has at most one line for the route and one per next hop.
        printer_.show("route get " + dest + vrfText(r.vrf) + " on " + b->name(), lines, rows);
    }
}

}  // namespace erspan_sim
