// SPDX-License-Identifier: Apache-2.0
// show observe OB: what every board holds for one observe index, a board a
// line and each thing it holds on an indented line of its own.
#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

struct ShowObserveStmt {
    uint32_t obIndex = 0;
};

Action parse(Cursor& c, ParseContext&)
{
    ShowObserveStmt s{c.u32("observe index")};
    c.end();
    return s;
}

void run(Runner& runner, const Statement& s)
{
    const uint32_t obIndex = s.action.as<ShowObserveStmt>().obIndex;
    Shown shown;
    for (sim::Board* b : runner.targets(s)) {
        const Printer::Rows parts = holdingParts(*b, obIndex);
        shown.lines.push_back(b->name() + (parts.empty() ? ": nothing" : ":"));
        for (const auto& [thing, fields] : parts) {
            shown.lines.push_back("  " + thing + " " + joined(fields));
            Values withBoard = {{"board", b->name()}};
            withBoard.insert(withBoard.end(), fields.begin(), fields.end());
            shown.rows.emplace_back(thing, std::move(withBoard));
        }
    }
    runner.printer().show("observe index " + num(obIndex), shown.lines, shown.rows);
}

}  // namespace

const StatementFamily& statementFamily_show_observe()
{
    static const StatementFamily kFamily{
        kTellingSection + 110,
        {
            {"show observe", "OB", "show observe 7",
             "One line per board: the record, the AIB pair record, the binding, the programmed\n"
             "port and the encapsulation head of the observe index.",
             BoardRule::Every, false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
