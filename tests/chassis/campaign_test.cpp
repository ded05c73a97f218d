// The short chassis campaign (fixed seeds) and the campaign's own machinery.
#include <gtest/gtest.h>

#include "campaign.h"

namespace {

TEST(ChassisCampaign, FixedSeedsKeepEveryInvariant) {
    campaign::Figures total;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        const campaign::Scenario sc = campaign::generate(seed);
        const campaign::Outcome out = campaign::run(sc);
        total.add(out.figures);
        if (out.failed()) {
            const campaign::Scenario small =
                campaign::shrink(sc, [](const campaign::Scenario& s) { return campaign::run(s).failed(); });
            const campaign::Outcome again = campaign::run(small);
            ADD_FAILURE() << "seed " << seed << ": " << out.violations.front().invariant << ": "
                          << out.violations.front().what << "\nshortest scenario that still fails:\n"
                          << campaign::render(small, again.failed() ? &again.violations.front() : nullptr);
            break;
        }
    }
    EXPECT_GT(total.faults, 0u);
    EXPECT_GT(total.checks, total.steps);
    std::printf("short campaign: %llu scenarios, %llu steps, %llu faults, %llu checks\n",
                static_cast<unsigned long long>(total.scenarios), static_cast<unsigned long long>(total.steps),
                static_cast<unsigned long long>(total.faults), static_cast<unsigned long long>(total.checks));
}

}  // namespace
