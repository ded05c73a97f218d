// SPDX-License-Identifier: Apache-2.0
// The record of `expect record`, for the parser's tests.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_EXPECT_RECORD_H
#define ERSPAN_SIM_TOOL_STATEMENTS_EXPECT_RECORD_H

#include <vector>

#include "expectation.h"

namespace erspan_sim {

struct ExpectRecordStmt {
    MirrorKey key{};                   // vrId and obIndex
    std::vector<FieldCheck> checks{};  // present first
};

}  // namespace erspan_sim

#endif
