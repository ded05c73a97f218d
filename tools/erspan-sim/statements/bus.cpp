// SPDX-License-Identifier: Apache-2.0
// bus KIND ID ... and bus clear: faults of the table-sync bus on the way to
// each receiving board (dropped, applied twice, reordered, delayed).
#include "statements/bus.h"

#include "statement_family.h"

#include "sim/chassis.h"

namespace erspan_sim {
namespace {

Action parse(Cursor& c, ParseContext&)
{
    BusStmt b;
    const std::string kinds = sim::kSyncFaultNames.choices();
    const std::optional<sim::SyncFaultKind> parsed = sim::kSyncFaultNames.find(c.word(kinds));
    if (!parsed) {
        c.unexpected(kinds);
    }
    b.rule.kind = *parsed;
    b.rule.tableId = c.u32("table-sync id");
    if (b.rule.kind == sim::SyncFaultKind::Delay) {
        c.keyword("ticks");
        // A delay of no tick would be delivered with the others: no fault at all.
        b.rule.ticks = c.u32("ticks of delay", UINT32_MAX, 1);
    }
    if (c.accept("times")) {
        b.rule.times = c.u32("how many deliveries (0: every one)");
    }
    c.end();
    return b;
}

Action parseClear(Cursor& c, ParseContext&)
{
    c.end();
    return BusStmt{true, {}};
}

void run(Runner& runner, const Statement& s)
{
    const auto& b = s.action.as<BusStmt>();
    sim::BusFaults& faults = runner.chassis().busFaults();
    if (b.clear) {
        faults.clear();
        return;
    }
    // One rule per receiving board, so that `times N` counts each board's
    // deliveries and not the first N of the whole chassis.
    for (sim::Board* board : runner.targets(s)) {
        sim::SyncFault rule = b.rule;
        rule.board = board->name();
        faults.add(std::move(rule));
    }
}

}  // namespace

const StatementFamily& statementFamily_bus()
{
    // The form lists the kinds from their table.
    static const std::string kBusForm =
        sim::kSyncFaultNames.alternatives(sim::SyncFaultKind::Delay) + " ID [times N] | " +
        sim::syncFaultName(sim::SyncFaultKind::Delay) + " ID ticks N [times N]";
    static const StatementFamily kFamily{
        kChassisFaultSection + 10,
        {
            {"bus", kBusForm, "bus drop 4 on lpu1",
             "A table-sync fault on the way to each board: the next delivery of that id (times N:\n"
             "the next N to each board, 0: every one) is dropped, applied twice, applied right\n"
             "after the next message the board receives, or held to the end of the Nth tick after\n"
             "it was sent and applied after the messages sent in between.",
             BoardRule::Every, true, parse, run},
            {"bus clear", "", "bus clear",
             "Removes every table-sync fault rule; messages already held back stay held.",
             BoardRule::None, true, parseClear, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
