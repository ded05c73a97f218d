// SPDX-License-Identifier: Apache-2.0
// expect sync / expect no sync [ID|any] [FIELD VALUE...] [count N] [all]:
// the table-sync messages sent in the last step, or since the start.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

struct ExpectSyncStmt {
    uint32_t id = 0;               // 0: any of the library's
    bool all = false;              // since the start
    std::vector<Match> matches{};  // what the counted ones carry
    std::vector<FieldCheck> checks{};
};

ExpectSyncStmt parseSync(Cursor& c, bool none)
{
    ExpectSyncStmt e;
    if (!c.accept("any") && number(c.peek())) {
        e.id = c.u32("table-sync id");
    }
    fieldMatches(c, thingDecl(Thing::Sync).fields, "count N, all, ", e.matches, {"count", "all"});
    e.all = countTail(c, e.checks, none, true);
    if (e.all && !e.matches.empty()) {
        c.unexpected("message fields or all, not both (all counts messages only)");
    }
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectSyncStmt>();
    const std::vector<std::string> from = runner.fromBoards(s);
    const std::string which = e.id == 0 ? "table-sync messages" : "table-sync " + num(e.id);
    uint64_t n = 0;
    // Without an id: the library's messages, not the mirror core's resyncs and digests.
    const auto counted = [&](uint32_t id) {
        return e.id == 0 ? id < sim::kSyncResync : id == e.id;
    };
    for (const sim::SyncMessage& m : runner.chassis().bus().posted()) {
        if (counted(m.tableId) && fromOneOf(from, m.from) &&
            matchesAll(valuesOf(SyncView{&m}), e.matches)) {
            ++n;
        }
    }
    if (e.all) {
        for (const auto& [key, count] : runner.syncTotals()) {
            if (counted(key.first) && fromOneOf(from, key.second)) {
                n += count;
            }
        }
    }
    compare(runner, s.origin,
            which + matchText(e.matches) + fromText(from) +
                (e.all ? " since the start" : " in the last step"),
            e.checks, {{"count", num(n)}});
}

}  // namespace

const StatementFamily& statementFamily_expect_sync()
{
    static const StatementFamily kFamily{
        kExpectSection + 60,
        {
            {"expect sync", "[ID|any] [FIELD VALUE...] [count N] [all]",
             "expect sync 4 ob 7 out 4 count 1",
             "Table-sync messages sent in the last step (all: since the start), those carrying the\n"
             "fields named (see table-sync message): at least one, or exactly N.",
             BoardRule::From, false,
             [](Cursor& c, ParseContext&) -> Action { return parseSync(c, false); }, run},
            {"expect no sync", "[ID|any] [FIELD VALUE...] [all]", "expect no sync 4",
             "No such table-sync message.", BoardRule::From, false,
             [](Cursor& c, ParseContext&) -> Action { return parseSync(c, true); }, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
