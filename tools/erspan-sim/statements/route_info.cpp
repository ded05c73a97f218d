// SPDX-License-Identifier: Apache-2.0
// route-info OB: asks the library for an observe port's route info on each
// board and tells the answer, which expect route-info then reads.
#include "expectation.h"
#include "statement_family.h"

#include "sim/chassis.h"

namespace erspan_sim {
namespace {

struct RouteInfoStmt {
    MirrorKey key{};
};

Action parse(Cursor& c, ParseContext&)
{
    RouteInfoStmt r{observeKey(c)};  // the key expect route-info names too
    c.end();
    return r;
}

void run(Runner& runner, const Statement& s)
{
    const MirrorKey& key = s.action.as<RouteInfoStmt>().key;
    for (sim::Board* b : runner.targets(s)) {
        PortObserveCfg cfg{};
        cfg.vrId = static_cast<uint16_t>(key.vrId);
        cfg.obIndex = key.obIndex;
        cfg = b->db().configs().get(key).value_or(cfg);
        const sim::RouteInfoAnswer answer = runner.chassis().core().routeInfo(b->name(), cfg);
        const RouteInfoView view{answer.result, answer.info, cfg.ipType};
        runner.keepRouteInfo(b->name(), key, view);
        runner.printer().values("route info of " + sim::keyText(key) + " on " + b->name(),
                                valuesOf(view));
    }
}

}  // namespace

const StatementFamily& statementFamily_route_info()
{
    static const StatementFamily kFamily{
        kMirrorCoreSection + 40,
        {
            {"route-info", "OB [vr N]", "route-info 7 on lpu1",
             "Asks the library for the route info (ERSPAN_GetRouteInfo) and prints the answer.",
             BoardRule::Main, true, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
