// SPDX-License-Identifier: Apache-2.0
// switchover [to BOARD]: the main board fails and leaves the chassis, and
// another board becomes the main board. The parser follows the roles as the
// chassis will, so that the board that fails and the one that takes over
// are known when the file is read, and the failed board cannot be named
// after it.
#include "statements/switchover.h"

#include <stdexcept>

#include "sim/board.h"
#include "sim/chassis.h"
#include "statement_family.h"

namespace erspan_sim {
namespace {

std::string standbyOf(const ParseContext& ctx, const std::string& failed)
{
    for (sim::Role wanted : sim::Chassis::kStandbyRoles) {
        for (const auto& [name, role] : ctx.roles) {
            if (name != failed && role == wanted) {
                return name;
            }
        }
    }
    return {};
}

Action parse(Cursor& c, ParseContext& ctx)
{
    SwitchoverStmt s;
    s.failed = ctx.mainBoard();
    if (c.accept("to")) {
        s.to = std::string(c.word("the board that takes over"));
        if (!ctx.declared(s.to) || s.to == s.failed) {
            c.unexpected("a board declared earlier other than the main board \"" + s.failed +
                         "\", not \"" + s.to + "\"");
        }
    } else {
        s.to = standbyOf(ctx, s.failed);
        if (s.to.empty()) {
            c.unexpected("an SMB or CMB board declared earlier to take over, or to BOARD");
        }
    }
    c.end();
    ctx.fail(s.failed);
    ctx.declare(s.to, sim::Role::Main);
    return s;
}

// What the file declared on the board that failed goes with it.
void check(const Statement&, ParseContext& ctx)
{
    for (const std::string& gone : ctx.failed) {
        ctx.facts.forgetBoard(gone);
    }
}

void run(Runner& runner, const Statement& s)
{
    const auto& sw = s.action.as<SwitchoverStmt>();
    const std::string failed = runner.chassis().mainBoard().name();
    if (failed != sw.failed) {
        return runner.fail(s.origin, "the main board is " + failed + ", not " + sw.failed);
    }
    try {
        const sim::Board& now = runner.chassis().switchover(sw.to);
        runner.printer().note(failed + " fails and leaves the chassis; " + now.name() +
                              " is the main board");
    } catch (const std::exception& e) {
        runner.fail(s.origin, e.what());
    }
}

}  // namespace

const StatementFamily& statementFamily_switchover()
{
    static const StatementFamily kFamily{
        kChassisFaultSection + 40,
        {
            {"switchover", "[to BOARD]", "switchover to smb1",
             "The main board fails and leaves the chassis; the first SMB board (else the first CMB\n"
             "board), or BOARD, becomes the main board with the records it has and the AIBs it held.\n"
             "The failed board cannot be named afterwards.",
             BoardRule::None, true, parse, run, false, check},
        }};
    return kFamily;
}

}  // namespace erspan_sim
