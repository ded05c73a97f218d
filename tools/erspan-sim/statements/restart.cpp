// SPDX-License-Identifier: Apache-2.0
// restart BOARD: a line card restarts and the main board's tables are
// replayed to it.
#include "statement_family.h"

#include <stdexcept>

#include "sim/board.h"

namespace erspan_sim {
namespace {

struct RestartStmt {
    std::string board{};
};

Action parse(Cursor& c, ParseContext& ctx)
{
    RestartStmt r{std::string(c.word("the board that restarts"))};
    if (!ctx.declared(r.board)) {
        c.unexpected("a board declared earlier, not \"" + r.board + "\"");
    }
    if (r.board == ctx.mainBoard()) {
        c.unexpected("a board other than the main board \"" + r.board +
                     "\" (the main board switches over instead)");
    }
    c.end();
    return r;
}

void run(Runner& runner, const Statement& s)
{
    const auto& r = s.action.as<RestartStmt>();
    try {
        runner.chassis().core().restart(r.board);
    } catch (const std::exception& e) {
        runner.fail(s.origin, e.what());
    }
}

}  // namespace

const StatementFamily& statementFamily_restart()
{
    static const StatementFamily kFamily{
        kChassisFaultSection + 30,
        {
            {"restart", "BOARD", "restart lpu1",
             "A line card restarts: its database, AIB holds and bindings, queue and programmed\n"
             "ports are emptied; the main board's tables are replayed to it and the mirror core adds\n"
             "its observe ports again. Encapsulation heads are not replayed: the next table-sync 21\n"
             "brings them. The main board cannot restart (see switchover).",
             BoardRule::None, true, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
