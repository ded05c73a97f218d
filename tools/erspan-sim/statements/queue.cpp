// SPDX-License-Identifier: Apache-2.0
// queue capacity N: the capacity of the boards' mirror queues.
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

struct QueueStmt {
    uint32_t capacity = 0;
};

Action parse(Cursor& c, ParseContext&)
{
    QueueStmt q{c.u32("queue capacity")};
    c.end();
    return q;
}

void run(Runner& runner, const Statement& s)
{
    const auto& q = s.action.as<QueueStmt>();
    for (sim::Board* b : runner.targets(s)) {
        b->queue().setCapacity(q.capacity);
    }
}

}  // namespace

const StatementFamily& statementFamily_queue()
{
    static const StatementFamily kFamily{
        kChassisSection + 180,
        {
            {"queue capacity", "N", "queue capacity 0", "Capacity of the mirror queue.",
             BoardRule::Every, true, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
