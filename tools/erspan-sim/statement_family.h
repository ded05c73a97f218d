// SPDX-License-Identifier: Apache-2.0
// What a statement family's file (statements/NAME.cpp) holds and uses: its
// record, its rows of the statement table, its parse, its check and its run,
// together. The file ends with the function the build looks for by the
// file's name:
//
//   const StatementFamily& statementFamily_NAME() {
//       static const StatementFamily kFamily{kChassisSection + 30, {
//           {"port", "P up|down", "port 3 up", "Link state of an out port.",
//            BoardRule::Every, true, parsePort, runPort},
//       }};
//       return kFamily;
//   }
//
// A family's record is private to its file unless another reader needs it
// (then it is in statements/NAME.h).
#ifndef ERSPAN_SIM_TOOL_STATEMENT_FAMILY_H
#define ERSPAN_SIM_TOOL_STATEMENT_FAMILY_H

#include "consistency.h"
#include "cursor.h"
#include "grammar.h"
#include "runner.h"
#include "statement.h"
#include "statement_table.h"
#include "text.h"

#endif
