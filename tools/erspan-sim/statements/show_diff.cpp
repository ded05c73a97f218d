// SPDX-License-Identifier: Apache-2.0
// show diff: what differs between the boards, and a board whose programmed
// port disagrees with its own record.
#include <set>

#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

void run(Runner& runner, const Statement& s)
{
    const std::vector<sim::Board*> boards = runner.targets(s);
    Shown shown;
    shown.lines = runner.differences(boards, &shown.rows);
    // A board can disagree with itself too: its programmed port is not its record.
    for (sim::Board* b : boards) {
        std::set<uint32_t> obs;
        for (const MirrorArp& rec : b->db().mirrorArps().rows()) {
            obs.insert(rec.obIndex);
        }
        for (const auto& [ob, port] : b->observe().ports()) {
            obs.insert(ob);
        }
        for (uint32_t ob : obs) {
            if (const std::string port = portAgainstRecord(*b, ob); !port.empty()) {
                shown.lines.push_back("ob " + num(ob) + " on " + b->name() +
                                      ", its port and its record: " + port);
                shown.rows.emplace_back(
                    "port-against-record",
                    Values{{"ob", num(ob)}, {"board", b->name()}, {"differs", port}});
            }
        }
    }
    showCapped(runner.printer(), "differences between boards (first board's value/other's)",
               std::move(shown));
}

}  // namespace

const StatementFamily& statementFamily_show_diff()
{
    static const StatementFamily kFamily{
        kTellingSection + 120,
        {
            {"show diff", "", "show diff",
             "What differs between the boards: records, AIB pair records, bindings, programmed ports.",
             BoardRule::Every, false, parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
