// SPDX-License-Identifier: Apache-2.0
// The long chassis campaign, on demand (scripts/campaign.sh):
//
//   chassis_campaign --minutes 30 [--first-seed S]
//   chassis_campaign --seed S      one scenario, printed as a scenario file
//   --list                         a line for every failing seed
//
// Runs generated scenarios from the first seed on until the time is up,
// prints the figures, and for the first failing seed the shrunk scenario.
// Exit 0 when no invariant failed, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "campaign.h"

namespace {

// Gives back 2 so that main can end with "return usage()". A wrong command line thus stays apart
// from 1, which means that an invariant failed.
int usage()
{
    std::fputs(
        "usage: chassis_campaign [--minutes M | --scenarios N] [--first-seed S] [--list] | --seed S\n",
        stderr);
    return 2;
}

void printFigures(const campaign::Figures& f, double seconds)
{
    // The counters are uint64_t, which on some platforms is unsigned long. Each is cast because
    // %llu takes an unsigned long long.
    std::printf(
        "scenarios %llu, steps %llu (ticks %llu), faults injected %llu (service %llu, bus %llu, "
        "restarts %llu, switchovers %llu), invariant checks %llu, violations %llu, "
        "heal ticks %llu (most %llu), resyncs %llu of %llu bytes (largest %llu), digests %llu, "
        "%.0f s\n",
        static_cast<unsigned long long>(f.scenarios), static_cast<unsigned long long>(f.steps),
        static_cast<unsigned long long>(f.ticks), static_cast<unsigned long long>(f.faults),
        static_cast<unsigned long long>(f.serviceFaults),
        static_cast<unsigned long long>(f.busFaults), static_cast<unsigned long long>(f.restarts),
        static_cast<unsigned long long>(f.switchovers), static_cast<unsigned long long>(f.checks),
        static_cast<unsigned long long>(f.violations), static_cast<unsigned long long>(f.healTicks),
        static_cast<unsigned long long>(f.healTicksMax), static_cast<unsigned long long>(f.resyncs),
        static_cast<unsigned long long>(f.resyncBytes),
        static_cast<unsigned long long>(f.largestResync),
        static_cast<unsigned long long>(f.digests), seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    double minutes = 0;
    unsigned long long scenarios = 0;
    unsigned long long first = 1;
    bool single = false;
    bool listAll = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list") {
            listAll = true;
            continue;
        }
        // From here on an option needs a value, so --list has to be handled above. An option in
        // last place, known or not, ends here; an unknown one followed by a value is refused at
        // the end of the chain.
        if (i + 1 >= argc) {
            return usage();
        }
        const char* value = argv[++i];
        if (arg == "--minutes") {
            minutes = std::atof(value);
        } else if (arg == "--scenarios") {
            // Base 0 lets the prefix choose the base: 16, 0x10 and 020 all give sixteen.
            scenarios = std::strtoull(value, nullptr, 0);
        } else if (arg == "--first-seed") {
            first = std::strtoull(value, nullptr, 0);
        } else if (arg == "--seed") {
            first = std::strtoull(value, nullptr, 0);
            single = true;
        } else {
            return usage();
        }
    }
    // One seed is printed whether it fails or not, as generated and not shrunk. The other options
    // have no effect here.
    if (single) {
        const campaign::Scenario sc = campaign::generate(first);
        const campaign::Outcome out = campaign::run(sc);
        std::fputs(campaign::render(sc, out.failed() ? &out.violations.front() : nullptr).c_str(),
                   stdout);
        return out.failed() ? 1 : 0;
    }
    // A scenario count of 0 counts as not given, so without a positive time either, the run lasts
    // one minute.
    if (minutes <= 0 && scenarios == 0) {
        minutes = 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(minutes * 60.0));
    campaign::Figures total;
    bool reported = false;
    for (unsigned long long seed = first;; ++seed) {
        // A scenario count takes precedence over the time. With first 5 and scenarios 3, seeds 5,
        // 6 and 7 run, and 8 - 5 >= 3 stops the loop. The clock is read only between seeds, so a
        // scenario or a shrink under way finishes past the deadline.
        if (scenarios != 0 ? seed - first >= scenarios : Clock::now() >= deadline) {
            break;
        }
        const campaign::Scenario sc = campaign::generate(seed);
        const campaign::Outcome out = campaign::run(sc);
        total.add(out.figures);
        if (out.failed() && listAll) {
            std::printf("seed %llu: %s: %s\n", seed, out.violations.front().invariant.c_str(),
                        out.violations.front().what.c_str());
        }
        // Shrinking runs the scenario again and again, so only the first failing seed gets it.
        // Later ones still count in total, which holds none of the shrink's own runs.
        if (out.failed() && !reported) {
            reported = true;
            // Any failure keeps a candidate, so the small scenario may break another invariant
            // than the seed did. It is run again to render its own violation, while the headline
            // names the seed's.
            const campaign::Scenario small = campaign::shrink(
                sc, [](const campaign::Scenario& s) { return campaign::run(s).failed(); });
            const campaign::Outcome again = campaign::run(small);
            std::printf(
                "seed %llu fails: %s: %s\n--- shortest scenario that still fails:\n%s---\n", seed,
                out.violations.front().invariant.c_str(), out.violations.front().what.c_str(),
                campaign::render(small, again.failed() ? &again.violations.front() : nullptr)
                    .c_str());
        }
    }
    printFigures(total, std::chrono::duration<double>(Clock::now() - start).count());
    return total.violations == 0 ? 0 : 1;
}
