// SPDX-License-Identifier: Apache-2.0
// erspan-sim.1, the manual page, written from what --help prints: the
// command line's options as CLI11 holds them and the reference of
// statementHelp(), so that the page and the help cannot drift apart.
#ifndef ERSPAN_SIM_TOOL_MAN_PAGE_H
#define ERSPAN_SIM_TOOL_MAN_PAGE_H

#include <CLI/CLI.hpp>
#include <string>

namespace erspan_sim {

// The page in man(7) roff. The app's description gives NAME (its first line)
// and DESCRIPTION (the rest), its options OPTIONS, and each capitalised
// heading of the reference a section of its own, kept as printed.
std::string manPage(const CLI::App& app);

}  // namespace erspan_sim

#endif
