// SPDX-License-Identifier: Apache-2.0
// expect record OB [vr N] absent | FIELD VALUE...: the mirror-ARP record a
// board stores for the observe port's key.
#include "statements/expect_record.h"

#include "statement_family.h"

namespace erspan_sim {
namespace {

Action parse(Cursor& c, ParseContext&)
{
    ExpectRecordStmt e;
    e.key = observeKey(c);
    presentOrFields(c, Thing::Record, e.checks);
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectRecordStmt>();
    compareOnEach(runner, s, "record " + sim::keyText(e.key), e.checks,
                  [&](sim::Board& b) { return presentValues(b.db().mirrorArps().get(e.key)); });
}

}  // namespace

const StatementFamily& statementFamily_expect_record()
{
    static const StatementFamily kFamily{
        kExpectSection + 10,
        {
            {"expect record", "OB [vr N] absent | FIELD VALUE...",
             "expect record 7 out 3 mac 00:11:22:33:44:01",
             "The stored mirror-ARP record (fields: see mirror-ARP record).", BoardRule::Every,
             false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
