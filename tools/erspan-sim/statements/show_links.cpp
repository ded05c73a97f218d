// SPDX-License-Identifier: Apache-2.0
// show links: each board's out ports and their link state, as port P up|down.
#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

Shown links(sim::Board& b)
{
    Shown shown;
    for (const auto& [port, up] : b.l3().ports()) {
        shown.lines.push_back("port " + num(port) + (up ? " up" : " down"));
        shown.rows.emplace_back("link", Values{{"port", num(port)}, {"up", up ? "yes" : "no"}});
    }
    return shown;
}

void run(Runner& runner, const Statement& s)
{
    showEachBoard(runner, s, links);
}

}  // namespace

const StatementFamily& statementFamily_show_links()
{
    static const StatementFamily kFamily{
        kTellingSection + 90,
        {
            {"show links", "", "show links", "Out ports and their link state.", BoardRule::Every,
             false, parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
