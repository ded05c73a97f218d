// SPDX-License-Identifier: Apache-2.0
// expect memory [outstanding N] [errors N]: the mirror memory the chassis
// shares, its blocks still allocated and its bad frees.
#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

struct ExpectMemoryStmt {
    std::vector<FieldCheck> checks{};
};

Action parse(Cursor& c, ParseContext&)
{
    ExpectMemoryStmt e;
    fieldChecks(c, {{"outstanding", ValueKind::Number, ""}, {"errors", ValueKind::Number, ""}}, "",
                e.checks);
    if (e.checks.empty()) {
        c.unexpected("outstanding N or errors N");
    }
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const sim::MirrorMemory& m = runner.chassis().memory();
    compare(runner, s.origin, "mirror memory", s.action.as<ExpectMemoryStmt>().checks,
            {{"outstanding", num(m.outstanding().size())}, {"errors", num(m.errors().size())}});
}

}  // namespace

const StatementFamily& statementFamily_expect_memory()
{
    static const StatementFamily kFamily{
        kExpectSection + 140,
        {
            {"expect memory", "[outstanding N] [errors N]", "expect memory outstanding 0",
             "Mirror memory blocks still allocated, and bad frees (the chassis shares one).",
             BoardRule::None, false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
