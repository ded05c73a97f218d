// SPDX-License-Identifier: Apache-2.0
// tick [N]: N refresh cycles of the boards' timers, fired together as in one
// chassis. Only the last cycle's calls, messages and reports are kept for
// show, expect and explain; the others are told as they go and dropped, so
// that memory stays flat however many cycles.
#include "statements/tick.h"

#include "interrupt.h"
#include "progress.h"
#include "statement_family.h"

#include "sim/chassis.h"

namespace erspan_sim {
namespace {

Action parse(Cursor& c, ParseContext&)
{
    TickStmt t;
    if (!c.atEnd()) {
        t.count = c.u32("number of ticks", UINT32_MAX, 1);
    }
    c.end();
    return t;
}

void run(Runner& runner, const Statement& s)
{
    const uint32_t count = s.action.as<TickStmt>().count;
    // The boards' timers fire in the same instant, as in one chassis: each
    // refreshes from its own tables before a peer's announcement arrives.
    std::vector<std::string> names;
    for (sim::Board* b : runner.targets(s)) {
        names.push_back(b->name());
    }
    sim::Journal& journal = runner.chassis().journal();
    const bool printsCalls = runner.printer().options().verbose || runner.printer().options().trace;
    Progress progress(runner.printer(), count);
    for (uint32_t i = 0; i < count; ++i) {
        if (interruptSignal() != 0) {
            runner.interrupted(s.origin);
            runner.printer().note("tick stopped after " + num(i) + " of " + num(count) + " cycles");
            break;
        }
        progress.at(i);
        const bool last = i + 1 == count;
        // The calls of the cycles before the last are not even recorded
        // unless every call is printed as it goes.
        journal.setRecording(last || printsCalls);
        if (!last && !printsCalls && i == 0) {
            runner.explainer().unrecorded();  // what this cycle writes, explain cannot name
        }
        if (names.size() == 1) {
            runner.chassis().core().tick(names[0]);
        } else {
            runner.chassis().core().tickTogether(names);
        }
        if (!last) {
            runner.nextCycle();
        }
    }
    progress.done();
    journal.setRecording(true);
}

}  // namespace

const StatementFamily& statementFamily_tick()
{
    static const StatementFamily kFamily{
        kMirrorCoreSection + 50,
        {
            {"tick", "[N]", "tick 3",
             "N refresh cycles: the boards' timers fire together (timer event, queue, timer\n"
             "message), then the table-sync messages are delivered. What the step did, for show,\n"
             "expect and explain, is what its last cycle did (expect sync ... all counts them all).",
             BoardRule::Every, true, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
