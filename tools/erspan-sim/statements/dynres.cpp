// SPDX-License-Identifier: Apache-2.0
// dynres add and dynres clear: the dynamic observe resources of the mirror
// database.
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

// Adds dynamic observe resources to the mirror database of the targeted boards, or empties the
// list. Both verbs share one record and one run: parseAdd and parseClear call parseDynRes with the
// flag that run later branches on. An added resource is built up option by option, in the order of
// the words.
struct DynResStmt {
    bool clear = false;
    DynResource res{};
};

DynResStmt parseDynRes(Cursor& c, bool clear)
{
    DynResStmt d;
    d.clear = clear;
    // `dynres clear` takes no words of its own, and its res stays at the defaults, which run does
    // not read.
    if (clear) {
        c.end();
        return d;
    }
    while (!c.atEnd()) {
        if (c.accept("res")) {
            d.res.resIndex = c.u32("resource index");
        } else if (c.accept("mirror")) {
            d.res.mirrorId = c.u32("mirror id");
        } else if (c.accept("ob")) {
            // Each `ob` adds a bit, so `ob 0 ob 3` gives 1 | 8 = 9. The limit of 31 keeps the
            // shift inside the 32 bits of 1u.
            d.res.obBitmap |= 1u << c.u32("observe index", 31);
        } else if (c.accept("bitmap")) {
            // This replaces the bitmap where `ob` adds to it, so order matters: `bitmap 8 ob 0`
            // gives 9, `ob 0 bitmap 8` gives 8.
            d.res.obBitmap = c.u32("bitmap");
        } else if (c.accept("skipped")) {
            d.res.resType = ERSPAN_DYN_RES_TYPE_SKIPPED;
        } else if (c.accept("type")) {
            d.res.resType = c.u32("resource type");
        } else {
            c.unexpected("res N, mirror N, ob N, bitmap N, type N or skipped");
        }
    }
    return d;
}

Action parseAdd(Cursor& c, ParseContext&)
{
    return parseDynRes(c, false);
}

Action parseClear(Cursor& c, ParseContext&)
{
    return parseDynRes(c, true);
}

void run(Runner& runner, const Statement& s)
{
    const auto& d = s.action.as<DynResStmt>();
    for (sim::Board* b : runner.targets(s)) {
        if (d.clear) {
            b->db().dynResources().clear();
        } else {
            // Appended without a look at what is there: the same line run twice leaves two equal
            // entries.
            b->db().dynResources().push_back(d.res);
        }
    }
}

}  // namespace

const StatementFamily& statementFamily_dynres()
{
    static const StatementFamily kFamily{
        kChassisSection + 160,
        {
            {"dynres add", "res N mirror M ob I [ob I...] [bitmap B] [skipped | type T]",
             "dynres add res 1 mirror 0x131 ob 31",
             "A dynamic observe resource in the mirror database.", BoardRule::Every, true, parseAdd,
             run},
            {"dynres clear", "", "dynres clear", "Removes every dynamic observe resource.",
             BoardRule::Every, true, parseClear, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
