// SPDX-License-Identifier: Apache-2.0
// show sync [all]: the table-sync messages of the last step with the fields
// of what each carries, or how many of each id every board has sent since
// the start.
#include <algorithm>
#include <map>

#include "show_text.h"
#include "statement_family.h"

#include "sim/chassis.h"

namespace erspan_sim {
namespace {

struct ShowSyncStmt {
    bool all = false;  // since the start instead of since the last step
};

Action parse(Cursor& c, ParseContext&)
{
    ShowSyncStmt s{c.accept("all")};
    c.end();
    return s;
}

void run(Runner& runner, const Statement& s)
{
    const std::vector<std::string> from = runner.fromBoards(s);
    const std::vector<sim::SyncMessage>& posted = runner.chassis().bus().posted();
    Shown shown;
    if (s.action.as<ShowSyncStmt>().all) {
        std::map<std::pair<uint32_t, std::string>, uint64_t> counts = runner.syncTotals();
        for (const sim::SyncMessage& m : posted) {
            ++counts[{m.tableId, m.from}];
        }
        for (const auto& [key, count] : counts) {
            if (fromOneOf(from, key.second)) {
                const Values v = {
                    {"id", num(key.first)}, {"from", key.second}, {"count", num(count)}};
                shown.lines.push_back(joined(v));
                shown.rows.emplace_back("count", v);
            }
        }
        return showCapped(runner.printer(), "table-sync messages since the start",
                          std::move(shown));
    }
    for (const sim::SyncMessage& m : posted) {
        if (fromOneOf(from, m.from)) {
            const Values v = valuesOf(SyncView{&m});
            shown.lines.push_back(joined(v));
            shown.rows.emplace_back("sync", v);
        }
    }
    showCapped(runner.printer(), "table-sync messages of the last step", std::move(shown));
}

}  // namespace

const StatementFamily& statementFamily_show_sync()
{
    static const StatementFamily kFamily{
        kTellingSection + 130,
        {
            {"show sync", "[all]", "show sync",
             "Table-sync messages of the last step (all: the count of every id since the start).",
             BoardRule::From, false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
