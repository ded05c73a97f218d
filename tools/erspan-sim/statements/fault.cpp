// SPDX-License-Identifier: Apache-2.0
// fault and fault clear: a service of the platform that answers a failure.
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

struct FaultStmt {
    bool clear = false;
    sim::FaultRule rule{};
};

FaultStmt parseFault(Cursor& c, bool clear)
{
    FaultStmt f;
    f.clear = clear;
    if (clear) {
        c.end();
        return f;
    }
    f.rule.service = std::string(c.word("service name, e.g. MIRR_DB_WriteMirrMirrorArp"));
    // A misspelt name would never fire and the scenario would pass for the wrong reason.
    if (!sim::faultableService(f.rule.service)) {
        c.unexpected("a service the library calls, e.g. MIRR_DB_WriteMirrMirrorArp");
    }
    if (!c.accept("null")) {
        c.keyword("code");
        f.rule.code = c.u32("failure code");
    }
    // Offered as the help reads, nth last for its operand: not the table's
    // order, which the fuzz inputs pick a mode by.
    static_assert(sim::kFaultModeNames.size() == 3, "a new mode is offered here too");
    const char* const modes = "once, always or nth N";
    const std::optional<sim::FaultMode> mode = sim::kFaultModeNames.find(c.word(modes));
    if (!mode) {
        c.unexpected(modes);
    }
    f.rule.mode = *mode;
    if (f.rule.mode == sim::FaultMode::Nth) {
        // Calls count from 1: nth 0 would never fire.
        f.rule.nth = c.u32("call number", UINT32_MAX, 1);
    }
    while (!c.atEnd()) {
        if (c.accept("leave-list")) {
            f.rule.leaveList = true;
        } else if (c.accept("withhold-list")) {
            f.rule.withholdList = true;
        } else {
            c.unexpected("leave-list, withhold-list or end of statement");
        }
    }
    return f;
}

Action parseRule(Cursor& c, ParseContext&)
{
    return parseFault(c, false);
}

Action parseClear(Cursor& c, ParseContext&)
{
    return parseFault(c, true);
}

void run(Runner& runner, const Statement& s)
{
    const auto& f = s.action.as<FaultStmt>();
    if (f.clear) {
        runner.chassis().faults().clear();
        return;
    }
    if (!s.on.named || s.on.all) {
        runner.chassis().faults().add(f.rule);
        return;
    }
    for (sim::Board* b : runner.targets(s)) {
        sim::FaultRule rule = f.rule;
        runner.chassis().faults().add(rule.onBoard(b->name()));
    }
}

}  // namespace

const StatementFamily& statementFamily_fault()
{
    static const StatementFamily kFamily{
        kChassisSection + 190,
        {
            {"fault", "SERVICE code C|null once|always|nth N [leave-list] [withhold-list]",
             "fault MIRR_DB_WriteMirrMirrorArp code 0x1001 once",
             "Makes a service answer C (null: an allocation fails) once, always, or on its Nth call\n"
             "(counted from 1) on the boards.",
             BoardRule::Every, true, parseRule, run},
            {"fault clear", "", "fault clear", "Removes every fault rule.", BoardRule::None, true,
             parseClear, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
