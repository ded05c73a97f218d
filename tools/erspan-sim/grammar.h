// SPDX-License-Identifier: Apache-2.0
// The grammar of each statement: the words after its verb to its struct.
// The statement table (statements.cpp) names one of these per statement.
#ifndef ERSPAN_SIM_TOOL_GRAMMAR_H
#define ERSPAN_SIM_TOOL_GRAMMAR_H

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cursor.h"
#include "fields.h"
#include "sim/sync_state.h"
#include "statement.h"

namespace erspan_sim {

// What the parser knows while it reads a file: the boards declared so far,
// with their roles in the order declared, so that it can tell which board a
// switchover fails and which takes over, as the chassis will.
struct ParseContext {
    std::vector<std::pair<std::string, sim::Role>> roles{};
    std::set<std::string> failed{};  // main boards that failed: no statement names them again
    void declare(const std::string& name, sim::Role role);
    bool declared(const std::string& name) const;
    std::string mainBoard() const;
    void fail(const std::string& name);
};

namespace grammar {

BoardStmt board(Cursor& c, ParseContext& ctx);
InterfaceStmt interface(Cursor& c);
RouteStmt route(Cursor& c, bool add);
NeighStmt neigh(Cursor& c, NeighOp op);
AibStmt aib(Cursor& c);
DynResStmt dynres(Cursor& c, bool clear);
QueueStmt queue(Cursor& c);
ObserveStmt observe(Cursor& c, ObserveOp op);
RouteInfoStmt routeInfo(Cursor& c);
TickStmt tick(Cursor& c);
FaultStmt fault(Cursor& c, bool clear);
LoadRoutesStmt loadRoutes(Cursor& c);
SayStmt say(Cursor& c);
ShowStmt show(Cursor& c, ShowWhat what);
ExplainStmt explain(Cursor& c);
RouteGetStmt routeGet(Cursor& c);
BusStmt bus(Cursor& c, bool clear);
RestartStmt restart(Cursor& c, const ParseContext& ctx);
SwitchoverStmt switchover(Cursor& c, ParseContext& ctx);
OutageStmt outage(Cursor& c);
CoreStmt core(Cursor& c);

}  // namespace grammar
}  // namespace erspan_sim

#endif
