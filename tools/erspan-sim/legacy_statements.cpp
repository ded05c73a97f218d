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

// Declares the statements that have no family of their own yet, and hands each one out as a family
// holding a single row. A row pairs a grammar function, which parses the text after the verb into
// an Action, with an instance of the run template, which takes the typed statement out of that
// Action and passes it to the runner. A second table gives each verb its place. The two tables are
// joined by the exact verb text when the families are built, so a row added, renamed or removed in
// one has to be changed in the other too.
template <class T>
void run(Runner& runner, const Statement& s) {
    // The type picks the exec call at compile time, but nothing ties it to the row's parser, whose
    // lambda returns a plain Action. The statement type named in run<...> must therefore be the
    // one that the grammar function stores: the outage row, for instance, needs grammar::outage to
    // yield an OutageStmt.
    runner.exec(s, s.action.as<T>());
}

using G = ParseContext;

}  // namespace

namespace {

// Builds the table on the first call and gives the same one back afterwards. Several rows may
// share a statement type, and then the argument fixed in the lambda tells them apart: bus and bus
// clear both run a BusStmt and differ in the false or true given to grammar::bus, while the show
// rows all run a ShowStmt and differ in their ShowWhat value. A new show row thus needs its own
// value there, not a new run instance.
const std::vector<StatementDecl>& legacyRows() {
    // The forms that list an enum's names take them from its table.
    static const std::string kBusForm =
        sim::kSyncFaultNames.alternatives(sim::SyncFaultKind::Delay) + " ID [times N] | " +
        sim::syncFaultName(sim::SyncFaultKind::Delay) + " ID ticks N [times N]";
    // Has to stand before kTable, whose outage row reads it while the table is being built. Being
    // static, the text lives as long as the table, however the row refers to it.
    static const std::string kOutageForm = sim::kOutageNames.alternatives() + " ticks N";
    static const std::vector<StatementDecl> kTable = {
        // ---- The chassis and its L3 tables ----
        {"route get", "ADDR [vr N] [vrf N]", "route get 10.9.0.9 on lpu1",
         "The route a board's table matches for the address, with its next hops and what each\n"
         "has: neighbour, port state, VSI, ERSPAN support (as ip route get).",
         BoardRule::Main, false, [](Cursor& c, G&) -> Action { return grammar::routeGet(c); },
         run<RouteGetStmt>},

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
    // A reference to the static table, so the rows stay valid after the call and are not copied
    // here.
    return kTable;
}

// Each row's place, as its family will declare it.
uint32_t placeOf(std::string_view verb) {
    // The thousands follow the sections of the statement table: 1080 is among the chassis and L3
    // tables, the 2000s are faults, the 3000s the mirror core and the 4000s telling. The numbers
    // leave gaps, as between bus clear at 2020 and outage at 2050. Keep a row's number unless its
    // position is meant to change.
    static const std::vector<std::pair<std::string_view, uint32_t>> kPlaces = {
        {"route get", 1080},
        {"bus", 2010},
        {"bus clear", 2020},
        {"outage", 2050},
        {"core reprogram-on-sync", 2060},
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
    // A linear scan is enough for so short a list. If a verb were listed twice, the first entry
    // would win.
    for (const auto& [known, place] : kPlaces) {
        // The whole verb must match, not a prefix: "bus clear" does not stop at "bus" (2010) but
        // goes on to its own entry and gets 2020, and "show bus" gets 4150.
        if (known == verb) {
            return place;
        }
    }
    // Reached when a row's verb has no entry in kPlaces. Since every row is looked up while the
    // families are built, one forgotten entry ends the process even if no scenario uses that
    // statement. The opposite slip, a place whose row is gone, goes unnoticed.
    std::abort();  // a row without its place
}

}  // namespace

// Makes a new list on each call, in the order of the statement table.
std::vector<StatementFamily> unmovedStatementFamilies() {
    std::vector<StatementFamily> out;
    // One family per row, because a family carries a single place and these rows need different
    // ones: outage goes to 2050 and the next but one, route-info, to 3040.
    for (const StatementDecl& row : legacyRows()) {
        // The inner braces make a list of one row, copied from the static table, so changing a
        // returned family leaves the table as it was.
        out.push_back({placeOf(row.verb), {row}});
    }
    return out;
}

}  // namespace erspan_sim
