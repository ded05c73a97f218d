// SPDX-License-Identifier: Apache-2.0
// What the statements' grammars share (each family parses its own words in
// its file under statements/): the parse context, and vr and vrf among a
// statement's options.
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

}  // namespace grammar
}  // namespace erspan_sim

#endif
