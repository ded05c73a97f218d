// SPDX-License-Identifier: Apache-2.0
// aib ...: the AIB pool sizes of the boards and the next version handed out.
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

// Sets AIB pool sizes and the version base on the boards a statement targets. parse fills an
// optional for each setting the line names, and run applies those and leaves the others of the
// board as they are.
struct AibStmt {
    std::optional<uint32_t> aib2Pool{};
    std::optional<uint32_t> aib1Pool{};
    std::optional<uint64_t> versionBase{};
};

Action parse(Cursor& c, ParseContext&)
{
    AibStmt a;
    c.accept("pool");
    // The body runs before the end test, so a bare `aib` is refused instead of giving a record
    // that sets nothing. An option given twice keeps its last value.
    do {
        if (c.accept("aib2")) {
            a.aib2Pool = c.u32("aib2 pool size");
        } else if (c.accept("aib1")) {
            a.aib1Pool = c.u32("aib1 pool size");
        } else if (c.accept("version-base")) {
            a.versionBase = c.u64("first version");
        } else {
            c.unexpected("aib2 N, aib1 N or version-base N");
        }
    } while (!c.atEnd());
    return a;
}

void run(Runner& runner, const Statement& s)
{
    const auto& a = s.action.as<AibStmt>();
    for (sim::Board* b : runner.targets(s)) {
        // This tests whether a size was given, not its value, so `aib2 0` does set a pool size of
        // 0.
        if (a.aib2Pool) {
            b->aib().setPoolSize(sim::kAib2, *a.aib2Pool);
        }
        if (a.aib1Pool) {
            b->aib().setPoolSize(sim::kAib1, *a.aib1Pool);
        }
        if (a.versionBase) {
            b->aib().setVersionBase(*a.versionBase);
        }
    }
}

}  // namespace

const StatementFamily& statementFamily_aib()
{
    static const StatementFamily kFamily{
        kChassisSection + 150,
        {
            {"aib", "[aib2 N] [aib1 N] [version-base V]", "aib aib2 1",
             "AIB pool sizes and the next version handed out.", BoardRule::Every, true, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
