// SPDX-License-Identifier: Apache-2.0
// Text that came from outside (scenario lines, route files) made safe to
// echo: control bytes and bytes that are not UTF-8 written as \xNN, long
// lines cut, so that a binary file prints a bounded, readable error.
#ifndef ERSPAN_SIM_TOOL_TEXT_H
#define ERSPAN_SIM_TOOL_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace erspan_sim {

// The longest line a scenario or route file may have.
inline constexpr size_t kMaxLineBytes = 4096;
// The most of a line an error message quotes.
inline constexpr size_t kMaxEchoBytes = 120;

// Valid UTF-8 is kept; every other byte below 0x20, 0x7F and every byte of an
// invalid sequence becomes \xNN. Idempotent.
std::string escapeText(std::string_view text);
// escapeText of at most kMaxEchoBytes of the text, "..." when cut.
std::string echoText(std::string_view text);
// Whether escapeText would change the text.
bool isCleanText(std::string_view text);

}  // namespace erspan_sim

#endif
