// SPDX-License-Identifier: Apache-2.0
// Every JSON line the agent or erspanctl printed, checked against
// docs/erspan-agent.schema.json by python3-jsonschema.
#ifndef ERSPAN_TESTS_LINUX_JSON_SCHEMA_CHECK_H
#define ERSPAN_TESTS_LINUX_JSON_SCHEMA_CHECK_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netns_lab {

::testing::AssertionResult followTheAgentSchema(const std::vector<std::string>& lines);

}  // namespace netns_lab

#endif
