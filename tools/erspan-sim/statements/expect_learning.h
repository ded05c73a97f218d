// SPDX-License-Identifier: Apache-2.0
// The fields of a hand-off to neighbour learning, as `expect learning`
// names them (the help lists them).
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_EXPECT_LEARNING_H
#define ERSPAN_SIM_TOOL_STATEMENTS_EXPECT_LEARNING_H

#include <vector>

#include "fields.h"

namespace erspan_sim {

const std::vector<FieldDecl>& learningFields();

}  // namespace erspan_sim

#endif
