// SPDX-License-Identifier: Apache-2.0
// show interfaces: each board's L3 interfaces, their VSI and ERSPAN support.
#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

// Gives one line and one row for each interface, in the order of the service's own container. Both
// helpers are handed the service and the index, so text and fields describe the same interface. A
// board without interfaces gives back an empty `Shown`.
Shown interfaces(sim::Board& b)
{
    const sim::L3Service& l3 = b.l3();
    Shown shown;
    for (const auto& [ifIndex, intf] : l3.interfaces()) {
        shown.lines.push_back(interfaceText(l3, ifIndex));
        shown.rows.emplace_back("interface", interfaceValues(l3, ifIndex));
    }
    return shown;
}

void run(Runner& runner, const Statement& s)
{
    // `interfaces` is handed over as the callback that builds one board's part.
    showEachBoard(runner, s, interfaces);
}

}  // namespace

const StatementFamily& statementFamily_show_interfaces()
{
    static const StatementFamily kFamily{
        kTellingSection + 100,
        {
            {"show interfaces", "", "show interfaces", "L3 interfaces: VSI and ERSPAN support.",
             BoardRule::Every, false, parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
