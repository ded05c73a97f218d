// SPDX-License-Identifier: Apache-2.0
// show bus: the table-sync bus: the chassis tick, the outages in progress,
// the faults injected, each rule with how many deliveries it has taken, and
// the messages held back from each board.
#include "show_text.h"
#include "statement_family.h"

#include "sim/bus_faults.h"
#include "sim/chassis.h"

namespace erspan_sim {
namespace {

// Words one rule for the text output. The caller passes in `spent`, so the line and its row rest
// on the same test. With `fired` 1 and `times` 3 the tail reads "1 of 3 deliveries taken", while a
// rule with `times` 0 tells only the count taken so far.
std::string ruleLine(const sim::BusFaults::Active& a, bool spent)
{
    const sim::SyncFault& r = a.rule;
    // A rule for every delivery has no total to count against.
    const std::string taken =
        r.times == 0 ? counted(a.fired, "delivery", "deliveries")
                     : num(a.fired) + " of " + counted(r.times, "delivery", "deliveries");
    // The leading `std::string` makes the chain of `+` join text, as two string literals or char
    // pointers can't be added. The ticks are told for a Delay rule alone, though the row in `run`
    // carries them for every kind.
    return std::string(spent ? "spent rule: " : "rule: ") + sim::syncFaultName(r.kind) +
           " table-sync " + num(r.tableId) +
           (r.kind == sim::SyncFaultKind::Delay ? " by " + num(r.ticks) + " ticks" : "") + " to " +
           (r.board.empty() ? "every board" : r.board) + ", " + taken + " taken";
}

// Lines and rows are filled side by side from the chassis and its fault state, then printed once.
// The statement goes unread because the bus belongs to the chassis, not to a board.
void run(Runner& runner, const Statement&)
{
    sim::Chassis& c = runner.chassis();
    const sim::BusFaults& faults = c.busFaults();
    Shown shown;
    shown.lines = {"chassis tick " + num(c.ticks()) + "; " +
                   counted(c.outagesInProgress(), "outage") + " in progress"};
    std::string injected = "faults injected: " + num(faults.injected());
    Values bus = {{"ticks", num(c.ticks())},
                  {"outages", num(c.outagesInProgress())},
                  {"injected", num(faults.injected())}};
    // One pass over the name table feeds both the text line and the `bus` row, so the two list the
    // same kinds in the same order. The row must be complete before it is moved into `shown.rows`
    // below.
    for (const auto& [kind, name] : sim::kSyncFaultNames) {
        injected += std::string(", ") + name + " " + num(faults.injected(kind));
        bus.emplace_back(name, num(faults.injected(kind)));
    }
    shown.lines.push_back(injected);
    shown.rows = {{"bus", std::move(bus)}};
    for (const sim::BusFaults::Active& a : faults.rules()) {
        const sim::SyncFault& r = a.rule;
        // Zero `times` means no limit, so such a rule is never spent: `fired` 9 with `times` 0
        // gives no, `fired` 3 with `times` 3 gives yes.
        const bool spent = r.times != 0 && a.fired >= r.times;
        shown.rows.emplace_back("rule", Values{{"kind", sim::syncFaultName(r.kind)},
                                               {"id", num(r.tableId)},
                                               {"ticks", num(r.ticks)},
                                               {"board", r.board.empty() ? "all" : r.board},
                                               {"fired", num(a.fired)},
                                               {"times", num(r.times)},
                                               {"spent", spent ? "yes" : "no"}});
        shown.lines.push_back(ruleLine(a, spent));
    }
    // The row carries both `until-next` and `due-tick`, but the line tells the tick only when the
    // message isn't waiting for the next one.
    for (const sim::HeldSync& h : faults.held()) {
        shown.rows.emplace_back("held", Values{{"board", h.board},
                                               {"id", num(h.message.tableId)},
                                               {"from", h.message.from},
                                               {"until-next", h.untilNext ? "yes" : "no"},
                                               {"due-tick", num(h.dueTick)}});
        shown.lines.push_back("held for " + h.board + ": table-sync " + num(h.message.tableId) +
                              " from " + h.message.from +
                              (h.untilNext ? " until the next message it receives"
                                           : " until the end of tick " + num(h.dueTick)));
    }
    // Only the text says that nothing is held; in the rows it shows as no `held` row.
    if (faults.held().empty()) {
        shown.lines.push_back("nothing held");
    }
    runner.printer().show("table-sync bus", shown.lines, shown.rows);
}

}  // namespace

const StatementFamily& statementFamily_show_bus()
{
    static const StatementFamily kFamily{
        kTellingSection + 150,
        {
            {"show bus", "", "show bus",
             "The table-sync bus: the chassis tick, outages in progress, faults injected, the rules\n"
             "(and how many deliveries each has taken) and the messages held back from each board.",
             BoardRule::None, false, parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
