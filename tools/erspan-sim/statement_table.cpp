// SPDX-License-Identifier: Apache-2.0
// The statement table, gathered from the families in their places.
#include "statement_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace erspan_sim {

// Gathers the rows of the statement families into one table and gives the wording for each board
// rule. The first call of statementTable sorts the families by place, appends their rows and
// compares the verbs; later calls return that same vector, so a pointer to a row stays good.
std::string_view boardRuleText(BoardRule rule)
{
    switch (rule) {
        case BoardRule::None:
            return "takes no `on`";
        case BoardRule::Every:
            return "on every board unless `on` names some";
        case BoardRule::Main:
            return "on the main board unless `on` names some";
        case BoardRule::From:
            return "from any board unless `on` names some";
    }
    return "";
}

const std::vector<StatementDecl>& statementTable()
{
    static const std::vector<StatementDecl> kTable = [] {
        std::vector<const StatementFamily*> families = statementFamilies();
        // Stable, so families with equal places keep the order statementFamilies gave. Place 1010
        // comes before 1150, and both before 2010.
        std::stable_sort(
            families.begin(), families.end(),
            [](const StatementFamily* a, const StatementFamily* b) { return a->place < b->place; });
        std::vector<StatementDecl> rows;
        for (const StatementFamily* f : families) {
            rows.insert(rows.end(), f->rows.begin(), f->rows.end());
        }
        // A verb two rows claim would make the second unreachable.
        for (size_t i = 0; i < rows.size(); ++i) {
            // Each pair is compared once, for whole verbs: "bus" and "bus clear" differ and may
            // stand together.
            for (size_t j = i + 1; j < rows.size(); ++j) {
                if (rows[i].verb == rows[j].verb) {
                    std::fprintf(stderr, "erspan-sim: two statement rows claim the verb \"%.*s\"\n",
                                 static_cast<int>(rows[i].verb.size()), rows[i].verb.data());
                    std::abort();
                }
            }
        }
        return rows;
    }();
    return kTable;
}

}  // namespace erspan_sim
