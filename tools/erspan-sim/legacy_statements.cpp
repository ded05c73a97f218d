// SPDX-License-Identifier: Apache-2.0
// The rows of the statement table not yet moved to a family file of their
// own (statements/), each with the place its family will take.
#include "statement_table.h"

#include "runner.h"
#include "sim/board.h"
#include "sim/bus_faults.h"
#include "sim/outage.h"

namespace erspan_sim {
namespace {

template <class T>
void run(Runner& runner, const Statement& s) {
    runner.exec(s, s.action.as<T>());
}

using G = ParseContext;

}  // namespace

namespace {

const std::vector<StatementDecl>& legacyRows() {
    // The forms that list an enum's names take them from its table.
    static const std::string kBoardForm = "NAME role " + sim::kRoleNames.alternatives() +
                                          " [dyn-alloc N] [capacity N] [capacity-code C] "
                                          "[aib1-flag N]";
    static const std::string kBusForm =
        sim::kSyncFaultNames.alternatives(sim::SyncFaultKind::Delay) + " ID [times N] | " +
        sim::syncFaultName(sim::SyncFaultKind::Delay) + " ID ticks N [times N]";
    static const std::string kOutageForm = sim::kOutageNames.alternatives() + " ticks N";
    static const std::vector<StatementDecl> kTable = {
        // ---- The chassis and its L3 tables ----
        {"board", kBoardForm,
         "board lpu1 role lpu",
         "Declares a board (\"main\" exists from the start) or changes its answers: dyn-alloc is\n"
         "the dynamic-allocation answer, capacity the value of capacity item 0 (1 by default: aib1\n"
         "takes part), capacity-code its result code, aib1-flag the aib1 allocation flag.",
         BoardRule::None, true, [](Cursor& c, G& g) -> Action { return grammar::board(c, g); },
         run<BoardStmt>},
        {"interface", "IF [vsi N | no-vsi] [erspan yes|no]", "interface 10 vsi 500",
         "An L3 interface; ERSPAN support is on unless erspan no.", BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::interface(c); }, run<InterfaceStmt>},
        {"route add",
         "PREFIX [vr N] [vrf N] [nexthop] via ADDR dev IF [invalid] [kind K] ... | dev IF",
         "route add 10.9.0.0/16 via 10.1.0.1 dev 10 via 10.2.0.1 dev 11",
         "A route with its next hops in order. A next hop without via (dev IF alone) makes the\n"
         "route direct: the destination itself is the neighbour. invalid marks a next hop\n"
         "unusable; kind sets an IPv6 next hop's kind (11: never ask for ND learning).",
         BoardRule::Every, true, [](Cursor& c, G&) -> Action { return grammar::route(c, true); },
         run<RouteStmt>},
        {"route replace", "PREFIX ... (as route add)", "route replace 10.9.0.0/16 via 10.2.0.1 dev 11",
         "Replaces the route of the prefix.", BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::route(c, true); }, run<RouteStmt>},
        {"route del", "PREFIX [vr N] [vrf N]", "route del 10.9.0.0/16", "Removes a route.",
         BoardRule::Every, true, [](Cursor& c, G&) -> Action { return grammar::route(c, false); },
         run<RouteStmt>},
        {"route get", "ADDR [vr N] [vrf N]", "route get 10.9.0.9 on lpu1",
         "The route a board's table matches for the address, with its next hops and what each\n"
         "has: neighbour, port state, VSI, ERSPAN support (as ip route get).",
         BoardRule::Main, false, [](Cursor& c, G&) -> Action { return grammar::routeGet(c); },
         run<RouteGetStmt>},
        {"neigh add",
         "ADDR dev IF lladdr MAC port P [tag N] [attr N] [fake] [unusable] [vr N] [vrf N]",
         "neigh add 10.1.0.1 dev 10 lladdr 00:11:22:33:44:01 port 3",
         "An ARP (IPv4) or ND (IPv6) entry behind an L3 interface. fake marks a fake ARP entry;\n"
         "unusable an ND entry not usable.",
         BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::neigh(c, NeighOp::Add); }, run<NeighStmt>},
        {"neigh replace", "ADDR dev IF ... (as neigh add)",
         "neigh replace 10.1.0.1 dev 10 lladdr 00:11:22:33:44:09 port 3", "The same as neigh add.",
         BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::neigh(c, NeighOp::Add); }, run<NeighStmt>},
        {"neigh change",
         "ADDR dev IF [lladdr MAC] [port P] [tag N] [attr N] [fake|real] [usable|unusable]",
         "neigh change 10.1.0.1 dev 10 lladdr 00:11:22:33:44:99", "Changes only the fields named.",
         BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::neigh(c, NeighOp::Change); },
         run<NeighStmt>},
        {"neigh del", "ADDR dev IF [vr N] [vrf N]", "neigh del 10.1.0.1 dev 10",
         "Removes a neighbour entry.", BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::neigh(c, NeighOp::Del); }, run<NeighStmt>},
        {"host", "ADDR dev IF lladdr MAC port P [tag N] [attr N] [vr N] [vrf N]",
         "host 10.2.0.1 dev 11 lladdr 00:11:22:33:44:02 port 4",
         "A host that answers neighbour learning: after a miss its entry is learnt.",
         BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::neigh(c, NeighOp::Host); }, run<NeighStmt>},
        {"load routes", "FILE [vr N] [vrf N]", "load routes fib.txt",
         "Loads a route file: one route a line, as after route add (10.0.0.0/24 via 10.1.0.1 dev\n"
         "10); relative paths are taken from the scenario's folder. A file without routes is an\n"
         "error.",
         BoardRule::Every, true, [](Cursor& c, G&) -> Action { return grammar::loadRoutes(c); },
         run<LoadRoutesStmt>},
        {"aib", "[aib2 N] [aib1 N] [version-base V]", "aib aib2 1",
         "AIB pool sizes and the next version handed out.", BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::aib(c); }, run<AibStmt>},
        {"dynres add", "res N mirror M ob I [ob I...] [bitmap B] [skipped | type T]",
         "dynres add res 1 mirror 0x131 ob 31", "A dynamic observe resource in the mirror database.",
         BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::dynres(c, false); }, run<DynResStmt>},
        {"dynres clear", "", "dynres clear", "Removes every dynamic observe resource.",
         BoardRule::Every, true,
         [](Cursor& c, G&) -> Action { return grammar::dynres(c, true); }, run<DynResStmt>},
        {"queue capacity", "N", "queue capacity 0", "Capacity of the mirror queue.",
         BoardRule::Every, true, [](Cursor& c, G&) -> Action { return grammar::queue(c); },
         run<QueueStmt>},
        {"fault", "SERVICE code C|null once|always|nth N [leave-list] [withhold-list]",
         "fault MIRR_DB_WriteMirrMirrorArp code 0x1001 once",
         "Makes a service answer C (null: an allocation fails) once, always, or on its Nth call\n"
         "(counted from 1) on the boards.",
         BoardRule::Every, true, [](Cursor& c, G&) -> Action { return grammar::fault(c, false); },
         run<FaultStmt>},
        {"fault clear", "", "fault clear", "Removes every fault rule.", BoardRule::None, true,
         [](Cursor& c, G&) -> Action { return grammar::fault(c, true); }, run<FaultStmt>},

        // ---- Faults of the chassis ----
        {"bus", kBusForm,
         "bus drop 4 on lpu1",
         "A table-sync fault on the way to each board: the next delivery of that id (times N:\n"
         "the next N to each board, 0: every one) is dropped, applied twice, applied right\n"
         "after the next message the board receives, or held to the end of the Nth tick after\n"
         "it was sent and applied after the messages sent in between.",
         BoardRule::Every, true, [](Cursor& c, G&) -> Action { return grammar::bus(c, false); },
         run<BusStmt>},
        {"bus clear", "", "bus clear",
         "Removes every table-sync fault rule; messages already held back stay held.",
         BoardRule::None, true, [](Cursor& c, G&) -> Action { return grammar::bus(c, true); },
         run<BusStmt>},
        {"restart", "BOARD", "restart lpu1",
         "A line card restarts: its database, AIB holds and bindings, queue and programmed\n"
         "ports are emptied; the main board's tables are replayed to it and the mirror core adds\n"
         "its observe ports again. Encapsulation heads are not replayed: the next table-sync 21\n"
         "brings them. The main board cannot restart (see switchover).",
         BoardRule::None, true,
         [](Cursor& c, G& g) -> Action { return grammar::restart(c, g); }, run<RestartStmt>},
        {"switchover", "[to BOARD]", "switchover to smb1",
         "The main board fails and leaves the chassis; the first SMB board (else the first CMB\n"
         "board), or BOARD, becomes the main board with the records it has and the AIBs it held.\n"
         "The failed board cannot be named afterwards.",
         BoardRule::None, true,
         [](Cursor& c, G& g) -> Action { return grammar::switchover(c, g); },
         run<SwitchoverStmt>},
        {"outage", kOutageForm, "outage l3 ticks 2 on lpu1",
         "A board's mirror memory (every allocation answers null) or its L3 resolution services\n"
         "(route, neighbour and VSI look-ups) fail from now to the end of the Nth tick, then\n"
         "recover.",
         BoardRule::Main, true, [](Cursor& c, G&) -> Action { return grammar::outage(c); },
         run<OutageStmt>},
        {"core reprogram-on-sync", "on|off", "core reprogram-on-sync on",
         "on: a board programs its observe port again from every refreshed record (table-sync 4)\n"
         "a peer announces. off, the default: it only stores the record.",
         BoardRule::None, true, [](Cursor& c, G&) -> Action { return grammar::core(c); },
         run<CoreStmt>},

        // ---- The mirror core ----
        {"observe add",
         "OB dip ADDR [sip ADDR] [vr N] [vrf N] [out IF] [ecmp-mark N] [ecmp-inhibit N] [tag N] "
         "[hdr N] [type T]",
         "observe add 7 dip 10.9.0.9 sip 192.0.2.1 ecmp-mark 1",
         "Configures an ERSPAN observe port through the mirror core: AddArp and AddAib on the\n"
         "main board, table-sync, programming on every board. The family of the addresses sets\n"
         "the ip type unless type is given (a type of the other family is refused); out is the\n"
         "required out interface.",
         BoardRule::None, true,
         [](Cursor& c, G&) -> Action { return grammar::observe(c, ObserveOp::Add); },
         run<ObserveStmt>},
        {"observe change", "OB ... (as observe add)", "observe change 7 dip 10.9.0.10",
         "Removes the port first, then adds it with the new configuration.", BoardRule::None, true,
         [](Cursor& c, G&) -> Action { return grammar::observe(c, ObserveOp::Change); },
         run<ObserveStmt>},
        {"observe del", "OB [vr N]", "observe del 7", "Removes the observe port (DelArp, DelAib).",
         BoardRule::None, true,
         [](Cursor& c, G&) -> Action { return grammar::observe(c, ObserveOp::Del); },
         run<ObserveStmt>},
        {"route-info", "OB [vr N]", "route-info 7 on lpu1",
         "Asks the library for the route info (ERSPAN_GetRouteInfo) and prints the answer.",
         BoardRule::Main, true, [](Cursor& c, G&) -> Action { return grammar::routeInfo(c); },
         run<RouteInfoStmt>},
        {"tick", "[N]", "tick 3",
         "N refresh cycles: the boards' timers fire together (timer event, queue, timer\n"
         "message), then the table-sync messages are delivered. What the step did, for show,\n"
         "expect and explain, is what its last cycle did (expect sync ... all counts them all).",
         BoardRule::Every, true, [](Cursor& c, G&) -> Action { return grammar::tick(c); },
         run<TickStmt>},

        // ---- Telling ----
        {"say", "TEXT", "say \"a port goes down\"", "Prints a line of the story.", BoardRule::None,
         false, [](Cursor& c, G&) -> Action { return grammar::say(c); }, run<SayStmt>, true},
        {"explain", "OB", "explain 7 on lpu1",
         "Why the last resolution of the observe index on the board went where it went: the\n"
         "matched route, each next hop with its verdict, the decision, what the refresh did.",
         BoardRule::Main, false, [](Cursor& c, G&) -> Action { return grammar::explain(c); },
         run<ExplainStmt>},
        {"show records", "", "show records on lpu1",
         "Configurations, mirror-ARP records, AIB pair records and dynamic resources.",
         BoardRule::Every, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Records); },
         run<ShowStmt>},
        {"show aibs", "", "show aibs", "Free, allocated, held and bound AIBs.", BoardRule::Every,
         false, [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Aibs); },
         run<ShowStmt>},
        {"show ports", "", "show ports", "Programmed observe ports and encapsulation heads.",
         BoardRule::Every, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Ports); }, run<ShowStmt>},
        {"show boards", "", "show boards", "Each board's role and answers.", BoardRule::Every,
         false, [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Boards); },
         run<ShowStmt>},
        {"show routes", "", "show routes on main", "The route tables.", BoardRule::Every, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Routes); },
         run<ShowStmt>},
        {"show neigh", "", "show neigh", "ARP and ND entries, and the hosts that answer learning.",
         BoardRule::Every, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Neigh); }, run<ShowStmt>},
        {"show links", "", "show links", "Out ports and their link state.", BoardRule::Every,
         false, [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Links); },
         run<ShowStmt>},
        {"show interfaces", "", "show interfaces", "L3 interfaces: VSI and ERSPAN support.",
         BoardRule::Every, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Interfaces); },
         run<ShowStmt>},
        {"show observe", "OB", "show observe 7",
         "One line per board: the record, the AIB pair record, the binding, the programmed\n"
         "port and the encapsulation head of the observe index.",
         BoardRule::Every, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Observe); },
         run<ShowStmt>},
        {"show diff", "", "show diff",
         "What differs between the boards: records, AIB pair records, bindings, programmed ports.",
         BoardRule::Every, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Diff); }, run<ShowStmt>},
        {"show sync", "[all]", "show sync",
         "Table-sync messages of the last step (all: the count of every id since the start).",
         BoardRule::From, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Sync); }, run<ShowStmt>},
        {"show reports", "", "show reports", "Reports of the last step.", BoardRule::From, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Reports); },
         run<ShowStmt>},
        {"show bus", "", "show bus",
         "The table-sync bus: the chassis tick, outages in progress, faults injected, the rules\n"
         "(and how many deliveries each has taken) and the messages held back from each board.",
         BoardRule::None, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Bus); }, run<ShowStmt>},
        {"show memory", "", "show memory", "The mirror memory: outstanding blocks, peaks, errors.",
         BoardRule::None, false,
         [](Cursor& c, G&) -> Action { return grammar::show(c, ShowWhat::Memory); },
         run<ShowStmt>},
    };
    return kTable;
}

// Each row's place, as its family will declare it.
uint32_t placeOf(std::string_view verb) {
    static const std::vector<std::pair<std::string_view, uint32_t>> kPlaces = {
        {"board", 1010},
        {"interface", 1020},
        {"route add", 1050},
        {"route replace", 1060},
        {"route del", 1070},
        {"route get", 1080},
        {"neigh add", 1090},
        {"neigh replace", 1100},
        {"neigh change", 1110},
        {"neigh del", 1120},
        {"host", 1130},
        {"load routes", 1140},
        {"aib", 1150},
        {"dynres add", 1160},
        {"dynres clear", 1170},
        {"queue capacity", 1180},
        {"fault", 1190},
        {"fault clear", 1200},
        {"bus", 2010},
        {"bus clear", 2020},
        {"restart", 2030},
        {"switchover", 2040},
        {"outage", 2050},
        {"core reprogram-on-sync", 2060},
        {"observe add", 3010},
        {"observe change", 3020},
        {"observe del", 3030},
        {"route-info", 3040},
        {"tick", 3050},
        {"say", 4010},
        {"explain", 4020},
        {"show records", 4030},
        {"show aibs", 4040},
        {"show ports", 4050},
        {"show boards", 4060},
        {"show routes", 4070},
        {"show neigh", 4080},
        {"show links", 4090},
        {"show interfaces", 4100},
        {"show observe", 4110},
        {"show diff", 4120},
        {"show sync", 4130},
        {"show reports", 4140},
        {"show bus", 4150},
        {"show memory", 4160},
    };
    for (const auto& [known, place] : kPlaces) {
        if (known == verb) {
            return place;
        }
    }
    std::abort();  // a row without its place
}

}  // namespace

std::vector<StatementFamily> unmovedStatementFamilies() {
    std::vector<StatementFamily> out;
    for (const StatementDecl& row : legacyRows()) {
        out.push_back({placeOf(row.verb), {row}});
    }
    return out;
}

}  // namespace erspan_sim
