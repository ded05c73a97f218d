// SPDX-License-Identifier: Apache-2.0
// What the IPv4 and IPv6 resolution tests share: the main board's L3
// service, the patterned record, reports as text, and a fixture that marks
// the journal and the reports before each resolution.
#ifndef ERSPAN_TESTS_RESOLVE_SUPPORT_H
#define ERSPAN_TESTS_RESOLVE_SUPPORT_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "erspan_test.h"
#include "report_lines.h"

namespace resolve_test {

// The VRF and observe index every resolution test configures.
inline constexpr sim::Vrf kVrf{3, 4};
inline constexpr uint32_t kObIndex = 7;

inline sim::L3Service& l3()
{
    return sim::chassis().board(sim::kMainBoard).l3();
}

// A record whose every byte the resolution must either write on purpose or
// leave alone.
inline MirrorArp PatternRecord()
{
    MirrorArp rec;
    std::memset(&rec, 0xA5, sizeof rec);
    return rec;
}

// A report as its kind, code or level and text, with the source lines
// masked: the lines are checked for shape where the shape is the point.
inline std::string Describe(const sim::Report& report)
{
    return std::string(sim::reportKindName(report.kind)) + "(" +
           std::to_string(report.codeOrLevel) + ") " + erspan_test::MaskLines(report.text);
}

// The configuration under test and the marks taken before the last
// resolution; what the journal and the reports hold since.
class ResolveFixture : public erspan_test::ErspanTest {
protected:
    void MarkBeforeResolving()
    {
        journalMark_ = journal().mark();
        reportMark_ = reports().mark();
    }

    std::vector<sim::Call> Calls(std::string_view name) const
    {
        return journal().calls(name, journalMark_);
    }
    std::vector<sim::Report> Reports() const { return reports().since(reportMark_); }
    std::vector<std::string> ReportTexts() const
    {
        std::vector<std::string> out;
        for (const sim::Report& r : Reports()) {
            out.push_back(Describe(r));
        }
        return out;
    }

    PortObserveCfg cfg_{};
    size_t journalMark_ = 0;
    size_t reportMark_ = 0;
};

// A way for a family's checks to fail: what to arrange, then the services
// called and the reports sent on the way to result 1.
struct FailureCase {
    const char* name;
    void (*arrange)(PortObserveCfg& cfg);
    std::vector<std::string> services;
    std::vector<std::string> reports;
};

inline void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// A failed resolution answers 1, leaves the record as it was and gives back
// every block it took. Family is the family's fixture, with Resolve and
// ServiceNames.
template <class Family>
class FailureTest : public Family, public ::testing::WithParamInterface<FailureCase> {
protected:
    void ExpectTheCaseFails()
    {
        const FailureCase& c = this->GetParam();
        c.arrange(this->cfg_);
        MirrorArp rec = PatternRecord();

        EXPECT_EQ(this->Resolve(rec), 1u);

        EXPECT_EQ(erspan_test::BytesOf(rec), erspan_test::BytesOf(PatternRecord()));
        EXPECT_THAT(this->ServiceNames(), ::testing::ElementsAreArray(c.services));
        EXPECT_THAT(this->ReportTexts(), ::testing::ElementsAreArray(c.reports));
        EXPECT_EQ(sim::chassis().memory().frees().size(),
                  sim::chassis().memory().allocations().size());
    }
};

}  // namespace resolve_test

#endif
