// SPDX-License-Identifier: Apache-2.0
// The chassis' faults as statements run them, and `show bus`: the rules on
// the table-sync bus, what it holds back and what it has done to deliveries.
#include <stdexcept>

#include "runner.h"

namespace erspan_sim {
// `clear` empties the chassis-wide fault list, whatever boards the statement names, and returns
// before a rule is built. Otherwise each target board gets a rule of its own.
void Runner::exec(const Statement& s, const BusStmt& b) {
    sim::BusFaults& faults = chassis().busFaults();
    if (b.clear) {
        faults.clear();
        return;
    }
    // One rule per receiving board, so that `times N` counts each board's
    // deliveries and not the first N of the whole chassis.
    for (sim::Board* board : targets(s)) {
        // The statement is const and serves several boards, so each turn copies its rule, sets the
        // board in the copy and moves that copy into the list.
        sim::SyncFault rule = b.rule;
        rule.board = board->name();
        faults.add(std::move(rule));
    }
}

// Each target gets a separate outage of the same kind and length.
void Runner::exec(const Statement& s, const OutageStmt& o) {
    for (sim::Board* b : targets(s)) {
        chassis().addOutage({b->name(), o.kind, o.ticks});
    }
}

// The setting belongs to the chassis' one core and not to a board, so the statement's boards play
// no part.
void Runner::exec(const Statement&, const CoreStmt& c) {
    chassis().core().setReprogramOnRefreshSync(c.reprogramOnRefreshSync);
}

// Text lines and structured rows are filled side by side and handed to the printer together; a
// fact added to one usually belongs in the other as well.
void Runner::showBus() {
    sim::Chassis& c = chassis();
    const sim::BusFaults& faults = c.busFaults();
    std::vector<std::string> lines = {"chassis tick " + num(c.ticks()) + "; " +
                                      num(c.outagesInProgress()) + " outages in progress"};
    std::string injected = "faults injected: " + num(faults.injected());
    Values bus = {{"ticks", num(c.ticks())},
                  {"outages", num(c.outagesInProgress())},
                  {"injected", num(faults.injected())}};
    // Walking the name table keeps the counters complete: a kind added there shows up in both
    // outputs without a change here.
    for (const auto& [kind, name] : sim::kSyncFaultNames) {
        injected += std::string(", ") + name + " " + num(faults.injected(kind));
        bus.emplace_back(name, num(faults.injected(kind)));
    }
    lines.push_back(injected);
    Printer::Rows rows = {{"bus", std::move(bus)}};
    for (const sim::BusFaults::Active& a : faults.rules()) {
        const sim::SyncFault& r = a.rule;
        // A limit of 0 means no limit, so such a rule is never spent: times 3 with fired 3 is
        // spent, times 0 with fired 50 is not.
        const bool spent = r.times != 0 && a.fired >= r.times;
        rows.emplace_back("rule", Values{{"kind", sim::syncFaultName(r.kind)},
                                         {"id", num(r.tableId)},
                                         {"ticks", num(r.ticks)},
                                         {"board", r.board.empty() ? "all" : r.board},
                                         {"fired", num(a.fired)},
                                         {"times", num(r.times)},
                                         {"spent", spent ? "yes" : "no"}});
        // The delay is worded only for the Delay kind, though the row above carries ticks for each
        // rule. A limit of 0 is printed as "every" in place of a number.
        lines.push_back(std::string(spent ? "spent rule: " : "rule: ") + sim::syncFaultName(r.kind) +
                        " table-sync " + num(r.tableId) +
                        (r.kind == sim::SyncFaultKind::Delay ? " by " + num(r.ticks) + " ticks" : "") +
                        " to " + (r.board.empty() ? "every board" : r.board) + ", " +
                        num(a.fired) + " of " + (r.times == 0 ? "every" : num(r.times)) +
                        " deliveries taken");
    }
    // A held message waits either for the board's next message or for a tick. The row gives
    // due-tick in both cases, so it has to be read together with until-next.
    for (const sim::HeldSync& h : faults.held()) {
        rows.emplace_back("held", Values{{"board", h.board},
                                         {"id", num(h.message.tableId)},
                                         {"from", h.message.from},
                                         {"until-next", h.untilNext ? "yes" : "no"},
                                         {"due-tick", num(h.dueTick)}});
        lines.push_back("held for " + h.board + ": table-sync " + num(h.message.tableId) +
                        " from " + h.message.from +
                        (h.untilNext ? " until the next message it receives"
                                     : " until the end of tick " + num(h.dueTick)));
    }
    // Only the text says that nothing is held; in the rows this shows as no "held" row.
    if (faults.held().empty()) {
        lines.push_back("nothing held");
    }
    printer_.show("table-sync bus", lines, rows);
}

}  // namespace erspan_sim
