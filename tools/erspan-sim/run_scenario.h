// SPDX-License-Identifier: Apache-2.0
// Runs a parsed scenario on a fresh simulated chassis and tells the story
// through the printer: each step, what the library did about it, and what
// every board holds afterwards. Switch behaviour is the simulated switch's;
// this only turns statements into its calls and its state into text.
#ifndef ERSPAN_SIM_TOOL_RUN_SCENARIO_H
#define ERSPAN_SIM_TOOL_RUN_SCENARIO_H

#include <string>

#include "printer.h"
#include "statement.h"

namespace erspan_sim {

struct RunResult {
    size_t expectations = 0;
    size_t failures = 0;     // expectations not met and statements that could not be applied
    size_t inputErrors = 0;  // of those, files a statement named that were not usable
    // The most journal entries, table-sync messages and reports held at once:
    // what a long run costs, flat whatever the number of ticks.
    size_t peakHeld = 0;
    // The signal that stopped the run (0: it ran to the end), and the
    // statement it stopped in or before.
    int interrupted = 0;
    Origin stoppedAt{};
};

// dir: where `load routes` files are looked up when their path is relative.
RunResult runScenario(const Scenario& scenario, const std::string& dir, Printer& printer);

}  // namespace erspan_sim

#endif
