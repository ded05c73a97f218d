// SPDX-License-Identifier: Apache-2.0
// show ports: what each board's hardware holds, a thing a line: each
// programmed observe port as expect port reads it (its MAC from the head, else
// the record), each encapsulation head as expect head reads it.
#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

Shown ports(sim::Board& b)
{
    Shown shown;
    for (const auto& [obIndex, port] : b.observe().ports()) {
        Values fields = {{"ob", num(obIndex)}};
        const Values portFields = portValues(b, obIndex);  // as expect port reads it
        fields.insert(fields.end(), portFields.begin(), portFields.end());
        shown.thing("port", std::move(fields));
    }
    for (const auto& [obIndex, head] : b.observe().heads()) {
        shown.thing("head", valuesOf(head));
    }
    return shown;
}

void run(Runner& runner, const Statement& s)
{
    showEachBoard(runner, s, ports);
}

}  // namespace

const StatementFamily& statementFamily_show_ports()
{
    static const StatementFamily kFamily{
        kTellingSection + 50,
        {
            {"show ports", "", "show ports", "Programmed observe ports and encapsulation heads.",
             BoardRule::Every, false, parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
