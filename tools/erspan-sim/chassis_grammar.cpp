// SPDX-License-Identifier: Apache-2.0
// The grammar of the chassis' faults: the table-sync bus, service outages
// and the mirror core's way of taking a refreshed record.
#include "grammar.h"

namespace erspan_sim {
namespace grammar {

BusStmt bus(Cursor& c, bool clear) {
    BusStmt b;
    b.clear = clear;
    if (clear) {
        c.end();
        return b;
    }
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

OutageStmt outage(Cursor& c) {
    OutageStmt o;
    const std::string kinds = sim::kOutageNames.choices();
    const std::optional<sim::OutageKind> kind = sim::kOutageNames.find(c.word(kinds));
    if (!kind) {
        c.unexpected(kinds);
    }
    o.kind = *kind;
    c.keyword("ticks");
    o.ticks = c.u32("ticks the outage lasts", UINT32_MAX, 1);
    c.end();
    return o;
}

CoreStmt core(Cursor& c) {
    const std::string_view state = c.word("on or off");
    if (state != "on" && state != "off") {
        c.unexpected("on or off");
    }
    c.end();
    return CoreStmt{state == "on"};
}

}  // namespace grammar
}  // namespace erspan_sim
