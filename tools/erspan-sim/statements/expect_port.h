// SPDX-License-Identifier: Apache-2.0
// The record of `expect port`, for the parser's tests.
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_EXPECT_PORT_H
#define ERSPAN_SIM_TOOL_STATEMENTS_EXPECT_PORT_H

#include <cstdint>
#include <vector>

#include "expectation.h"

namespace erspan_sim {

struct ExpectPortStmt {
    uint32_t obIndex = 0;
    std::vector<FieldCheck> checks{};  // programmed first
};

}  // namespace erspan_sim

#endif
