// SPDX-License-Identifier: Apache-2.0
// The short chassis campaign (fixed seeds) and the campaign's own machinery.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "campaign.h"
#include "run_scenario.h"
#include "parser.h"
#include "source.h"

namespace {

TEST(ChassisCampaign, FixedSeedsKeepEveryInvariant)
{
    campaign::Figures total;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        const campaign::Scenario sc = campaign::generate(seed);
        const campaign::Outcome out = campaign::run(sc);
        total.add(out.figures);
        if (out.failed()) {
            const campaign::Scenario small = campaign::shrink(
                sc, [](const campaign::Scenario& s) { return campaign::run(s).failed(); });
            const campaign::Outcome again = campaign::run(small);
            ADD_FAILURE() << "seed " << seed << ": " << out.violations.front().invariant << ": "
                          << out.violations.front().what
                          << "\nshortest scenario that still fails:\n"
                          << campaign::render(small,
                                              again.failed() ? &again.violations.front() : nullptr);
            break;
        }
    }
    EXPECT_GT(total.faults, 0u);
    EXPECT_GT(total.checks, total.steps);
    std::printf("short campaign: %llu scenarios, %llu steps, %llu faults, %llu checks\n",
                static_cast<unsigned long long>(total.scenarios),
                static_cast<unsigned long long>(total.steps),
                static_cast<unsigned long long>(total.faults),
                static_cast<unsigned long long>(total.checks));
}

// Each seeded defect is seen within the fixed seeds: the checks are strong
// enough to fail a chassis that has it.
struct MutantRow {
    const char* name;
    sim::Mutant mutant;
    bool reachable;  // false: the transport never lets the defect act
};

// By name: the raw bytes would include the padding after reachable.
void PrintTo(const MutantRow& row, std::ostream* os)
{
    *os << row.name;
}

class SeededMutant : public ::testing::TestWithParam<MutantRow> {};

TEST_P(SeededMutant, IsCaughtByTheFixedSeeds)
{
    uint64_t caught = 0;
    std::string first;
    for (uint64_t seed = 1; seed <= 60 && caught == 0; ++seed) {
        const campaign::Outcome out = campaign::run(campaign::generate(seed), GetParam().mutant);
        if (out.failed()) {
            ++caught;
            first = out.violations.front().invariant + ": " + out.violations.front().what;
        }
    }
    if (GetParam().reachable) {
        EXPECT_GT(caught, 0u) << GetParam().name << " survives the campaign";
    } else {
        // A second hold of a pair only comes from a duplicate, and a board
        // applies every message once: the defect never acts.
        EXPECT_EQ(caught, 0u) << first;
    }
    std::printf("%s caught: %s\n", GetParam().name, first.c_str());
}

// The scenario files of the chassis' faults see them too: with the defect,
// some file's expectations fail.
TEST_P(SeededMutant, IsCaughtByTheChassisScenarioFiles)
{
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    std::vector<std::string> failing;
    for (const auto& file : std::filesystem::directory_iterator(ERSPAN_SCENARIO_DIR)) {
        const std::string name = file.path().filename().string();
        if (name.rfind("chassis_", 0) != 0 || file.path().extension() != ".scn") {
            continue;
        }
        std::string text;
        std::string error;
        ASSERT_TRUE(erspan_sim::readScenarioFile(file.path().string(), text, error)) << error;
        const erspan_sim::ParseResult parsed = erspan_sim::parseScenario(name, text);
        ASSERT_TRUE(parsed.ok()) << name;
        const sim::MutantScope mutant(GetParam().mutant);
        erspan_sim::Printer printer(erspan_sim::PrintOptions{false, false, false, true}, sink,
                                    sink);
        if (erspan_sim::runScenario(parsed.scenario, ERSPAN_SCENARIO_DIR, printer).failures != 0) {
            failing.push_back(name);
        }
    }
    std::fclose(sink);
    if (GetParam().reachable) {
        EXPECT_FALSE(failing.empty()) << GetParam().name << " passes every chassis scenario file";
    } else {
        EXPECT_TRUE(failing.empty()) << failing.front();
    }
    std::string names;
    for (const std::string& n : failing) {
        names += " " + n;
    }
    std::printf("%s fails%s\n", GetParam().name, names.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Mutants, SeededMutant,
    ::testing::Values(MutantRow{"SkipHold", sim::Mutant::SkipHold, true},
                      MutantRow{"DeleteWithoutSync", sim::Mutant::DeleteWithoutSync, true},
                      MutantRow{"RefusedHoldUnbinds", sim::Mutant::RefusedHoldUnbinds, false}),
    [](const auto& row) { return std::string(row.param.name); });

// A failing seed is handed over as an erspan-sim scenario: what the campaign
// renders must parse as it stands and replay in erspan-sim, every statement
// applied, with the mirror memory balanced at the end as the campaign saw it.
TEST(ChassisCampaign, RenderedScenariosReplayInErspanSim)
{
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        const campaign::Scenario sc = campaign::generate(seed);
        ASSERT_FALSE(campaign::run(sc).failed()) << "seed " << seed;
        const std::string text =
            campaign::render(sc, nullptr) + "expect memory outstanding 0 errors 0\n";
        const erspan_sim::ParseResult parsed = erspan_sim::parseScenario("seed.scn", text);
        ASSERT_TRUE(parsed.ok()) << "seed " << seed << ": " << parsed.errors[0].message() << "\n"
                                 << text;
        erspan_sim::Printer printer(erspan_sim::PrintOptions{false, false, false, true}, sink,
                                    sink);
        const erspan_sim::RunResult result = erspan_sim::runScenario(parsed.scenario, ".", printer);
        EXPECT_EQ(result.failures, 0u) << "seed " << seed << "\n" << text;
        EXPECT_GE(result.expectations, 1u);
    }
    std::fclose(sink);
}

}  // namespace
