// SPDX-License-Identifier: Apache-2.0
// expect in-sync / expect out-of-sync: where a board's table sync stands.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

// Checks a board's table-sync state against one of two fixed states. Both statements share the
// record, parseState and run, and differ only in the status their parse lambda passes in. The
// expected state is therefore settled while parsing, and run only compares it with what syncValues
// gives for the board.
struct ExpectSyncStateStmt {
    std::vector<FieldCheck> checks{};
};

ExpectSyncStateStmt parseState(Cursor& c, sim::SyncStatus state)
{
    ExpectSyncStateStmt e;
    // The status is stored as its name, since a FieldCheck holds text. The statement takes no
    // operand, so the end is demanded right after.
    e.checks.push_back({"sync", sim::syncStatusName(state)});
    c.end();
    return e;
}

void run(Runner& runner, const Statement& s)
{
    compareOnEach(runner, s, "table sync", s.action.as<ExpectSyncStateStmt>().checks,
                  [](sim::Board& b) { return syncValues(b); });
}

}  // namespace

const StatementFamily& statementFamily_expect_in_sync()
{
    static const StatementFamily kFamily{
        kExpectSection + 200,
        {
            {"expect in-sync", "", "expect in-sync on lpu1",
             "The board has taken the main board's table-sync messages in order, each applied, or a\n"
             "resync since (the main board always is): not out of sync, not resyncing.",
             BoardRule::Every, false,
             [](Cursor& c, ParseContext&) -> Action {
                 return parseState(c, sim::SyncStatus::InSync);
             },
             run},
            {"expect out-of-sync", "", "expect out-of-sync on lpu1",
             "The board has seen a gap or failed to apply a message and waits for a resync.",
             BoardRule::Every, false,
             [](Cursor& c, ParseContext&) -> Action {
                 return parseState(c, sim::SyncStatus::OutOfSync);
             },
             run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
