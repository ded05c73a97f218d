// SPDX-License-Identifier: Apache-2.0
// erspanctl's text for people: an answer of the agent (a JSON document)
// as aligned rows, each row's other attributes on an indented line below
// it, as a routing daemon's "show ... all" prints them.
#ifndef ERSPANCTL_RENDER_H
#define ERSPANCTL_RENDER_H

#include <string>

#include <nlohmann/json.hpp>

namespace erspanctl {

std::string render(const nlohmann::ordered_json& answer);

}  // namespace erspanctl

#endif
