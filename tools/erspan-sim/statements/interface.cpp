// SPDX-License-Identifier: Apache-2.0
// interface IF ...: an L3 interface of the boards, its VSI and ERSPAN support.
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

struct InterfaceStmt {
    uint32_t ifIndex = 0;
    bool setVsi = false;
    std::optional<uint32_t> vsi{};  // with setVsi: the VSI, or none
    std::optional<bool> erspan{};
};

Action parse(Cursor& c, ParseContext&)
{
    InterfaceStmt i;
    i.ifIndex = c.u32("L3 interface index");
    while (!c.atEnd()) {
        if (c.accept("vsi")) {
            i.setVsi = true;
            i.vsi = c.u32("VSI");
        } else if (c.accept("no-vsi")) {
            i.setVsi = true;
            i.vsi.reset();
        } else if (c.accept("erspan")) {
            i.erspan = c.yesNo("erspan");
        } else {
            c.unexpected("vsi N, no-vsi or erspan yes|no");
        }
    }
    return i;
}

// Declares the interface on its boards for the routes and neighbours behind it.
void check(const Statement& s, ParseContext& ctx)
{
    const auto& i = s.action.as<InterfaceStmt>();
    for (const std::string& b : boardsMeant(s, ctx)) {
        ctx.facts.declareInterface(b, i.ifIndex);
    }
}

void run(Runner& runner, const Statement& s)
{
    const auto& i = s.action.as<InterfaceStmt>();
    for (sim::Board* b : runner.targets(s)) {
        if (!i.setVsi && !i.erspan) {
            b->l3().addInterface(i.ifIndex, std::nullopt);
        }
        if (i.setVsi) {
            b->l3().setVsi(i.ifIndex, i.vsi);
        }
        if (i.erspan) {
            b->l3().setErspanSupport(i.ifIndex, *i.erspan);
        }
    }
}

}  // namespace

const StatementFamily& statementFamily_interface()
{
    static const StatementFamily kFamily{
        kChassisSection + 20,
        {
            {"interface", "IF [vsi N | no-vsi] [erspan yes|no]", "interface 10 vsi 500",
             "An L3 interface; ERSPAN support is on unless erspan no.", BoardRule::Every, true,
             parse, run, false, check},
        }};
    return kFamily;
}

}  // namespace erspan_sim
