// SPDX-License-Identifier: Apache-2.0
// show aibs: each board's AIB pools, a thing a line: how many are free, each
// AIB allocated or held, each pair bound (in the words of expect aib).
#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

Values aibValues(const sim::AibRecord& a)
{
    return {{"kind", a.kind == sim::kAib2 ? "aib2" : "aib1"},
            {"id", num(a.id)},
            {"ver", num(a.version)},
            {"owner", num(a.owner)}};
}

Shown aibs(sim::Board& b)
{
    Shown shown;
    shown.thing("free", {{"aib2", num(b.aib().poolFree(sim::kAib2))},
                         {"aib1", num(b.aib().poolFree(sim::kAib1))}});
    for (const sim::AibRecord& a : b.aib().allocated()) {
        shown.thing("allocated", aibValues(a));
    }
    for (const sim::AibRecord& a : b.aib().held()) {
        shown.thing("held", aibValues(a));
    }
    for (const auto& [obIndex, pair] : b.aib().bindings()) {
        Values fields = {{"ob", num(obIndex)}};
        const Values pairFields = valuesOf(pair);
        fields.insert(fields.end(), pairFields.begin(), pairFields.end());
        shown.thing("bound", std::move(fields));
    }
    return shown;
}

void run(Runner& runner, const Statement& s)
{
    showEachBoard(runner, s, aibs);
}

}  // namespace

const StatementFamily& statementFamily_show_aibs()
{
    static const StatementFamily kFamily{
        kTellingSection + 40,
        {
            {"show aibs", "", "show aibs", "Free, allocated, held and bound AIBs.",
             BoardRule::Every, false, parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
