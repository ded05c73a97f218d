// SPDX-License-Identifier: Apache-2.0
// core reprogram-on-sync on|off: whether a board programs its observe port
// again from a refreshed record a peer announces.
#include "statements/core.h"

#include "statement_family.h"

#include "sim/chassis.h"

namespace erspan_sim {
namespace {

Action parse(Cursor& c, ParseContext&)
{
    const std::string_view state = c.word("on or off");
    if (state != "on" && state != "off") {
        c.unexpected("on or off");
    }
    c.end();
    return CoreStmt{state == "on"};
}

void run(Runner& runner, const Statement& s)
{
    runner.chassis().core().setReprogramOnRefreshSync(
        s.action.as<CoreStmt>().reprogramOnRefreshSync);
}

}  // namespace

const StatementFamily& statementFamily_core()
{
    static const StatementFamily kFamily{
        kChassisFaultSection + 60,
        {
            {"core reprogram-on-sync", "on|off", "core reprogram-on-sync on",
             "on: a board programs its observe port again from every refreshed record (table-sync 4)\n"
             "a peer announces. off, the default: it only stores the record.",
             BoardRule::None, true, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
