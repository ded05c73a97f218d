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
#include "parse_context.h"
#include "sim/sync_state.h"
#include "statement.h"

namespace erspan_sim {

namespace grammar {

// vr N and vrf N, written anywhere among a statement's options.
bool acceptVrf(Cursor& c, sim::Vrf& vrf);

RouteInfoStmt routeInfo(Cursor& c);
TickStmt tick(Cursor& c);
SayStmt say(Cursor& c);
ShowStmt show(Cursor& c, ShowWhat what);
ExplainStmt explain(Cursor& c);
RouteGetStmt routeGet(Cursor& c);
BusStmt bus(Cursor& c, bool clear);
OutageStmt outage(Cursor& c);
CoreStmt core(Cursor& c);

}  // namespace grammar
}  // namespace erspan_sim

#endif
