// SPDX-License-Identifier: Apache-2.0
// outage memory|l3 ticks N: a board's mirror memory or its L3 resolution
// services fail for a while, then recover.
#include "statements/outage.h"

#include "statement_family.h"

#include "sim/chassis.h"

namespace erspan_sim {
namespace {

Action parse(Cursor& c, ParseContext&)
{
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

void run(Runner& runner, const Statement& s)
{
    const auto& o = s.action.as<OutageStmt>();
    for (sim::Board* b : runner.targets(s)) {
        runner.chassis().addOutage({b->name(), o.kind, o.ticks});
    }
}

}  // namespace

const StatementFamily& statementFamily_outage()
{
    // The form lists the kinds from their table.
    static const std::string kOutageForm = sim::kOutageNames.alternatives() + " ticks N";
    static const StatementFamily kFamily{
        kChassisFaultSection + 50,
        {
            {"outage", kOutageForm, "outage l3 ticks 2 on lpu1",
             "A board's mirror memory (every allocation answers null) or its L3 resolution services\n"
             "(route, neighbour and VSI look-ups) fail from now to the end of the Nth tick, then\n"
             "recover.",
             BoardRule::Main, true, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
