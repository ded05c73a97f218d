// SPDX-License-Identifier: Apache-2.0
// An observe port as observe add, change and del say it, for the readers
// beside the family's own file: erspan-agent's observe files, the parser's
// observe add line, and tests.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_OBSERVE_H
#define ERSPAN_SIM_TOOL_STATEMENTS_OBSERVE_H

#include <cstddef>

#include "cursor.h"
#include "erspan_records.h"

namespace erspan_sim {

enum class ObserveOp { Add, Change, Del };

struct ObserveStmt {
    ObserveOp op = ObserveOp::Add;
    PortObserveCfg cfg{};  // Del: only the key
    size_t obWord = 0;     // the observe index's word, for a refusal to name its column
};

namespace grammar {

// The words after observe add, change or del.
ObserveStmt observe(Cursor& c, ObserveOp op);

}  // namespace grammar
}  // namespace erspan_sim

#endif
