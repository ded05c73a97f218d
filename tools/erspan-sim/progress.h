// SPDX-License-Identifier: Apache-2.0
// Progress of a long tick on a terminal: "tick 1234567 of 1000000000 (0%)"
// on stderr about once a second, wiped when the tick ends. Nothing when
// stderr is not a terminal or the tick is over in a moment.
#ifndef ERSPAN_SIM_TOOL_PROGRESS_H
#define ERSPAN_SIM_TOOL_PROGRESS_H

#include <chrono>
#include <cstdint>

#include "printer.h"

namespace erspan_sim {

class Progress {
public:
    Progress(Printer& printer, uint64_t total) : printer_(printer), total_(total) {}
    ~Progress() { done(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Cycle i is about to run; cheap: the clock is read every 4096 cycles.
    void at(uint64_t i)
    {
        if ((i & 0xFFF) != 0 || total_ < kWorthTelling) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ >= std::chrono::seconds(1)) {
            last_ = now;
            shown_ =
                printer_.progress("tick " + std::to_string(i) + " of " + std::to_string(total_) +
                                  " (" + std::to_string(i * 100 / total_) + "%)") ||
                shown_;
        }
    }
    void done()
    {
        if (shown_) {
            printer_.progress("");
            shown_ = false;
        }
    }

private:
    static constexpr uint64_t kWorthTelling = 100000;
    Printer& printer_;
    uint64_t total_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    bool shown_ = false;
};

}  // namespace erspan_sim

#endif
