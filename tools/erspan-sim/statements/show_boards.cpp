// SPDX-License-Identifier: Apache-2.0
// show boards: each board's answers about itself (in the words of board) and
// where its table sync stands.
#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

Shown boards(sim::Board& b)
{
    const sim::RoleAnswers& a = b.answers();
    Shown shown;
    shown.thing("answers", {{"mmb", num(a.isMmb)},
                            {"smb-or-cmb", num(a.isSmbOrCmb)},
                            {"lpu", num(a.lpuCapability)},
                            {"dyn-alloc", num(a.needDynAllocRes)},
                            {"capacity", num(a.capacityValue)},
                            {"capacity-code", num(a.capacityCode)},
                            {"aib1-flag", num(a.aib1Flag)}});
    shown.thing("table-sync", syncValues(b));
    return shown;
}

void run(Runner& runner, const Statement& s)
{
    showEachBoard(runner, s, boards);
}

}  // namespace

const StatementFamily& statementFamily_show_boards()
{
    static const StatementFamily kFamily{
        kTellingSection + 60,
        {
            {"show boards", "", "show boards", "Each board's role and answers.", BoardRule::Every,
             false, parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
