// What the IPv4 and IPv6 resolution tests share: the main board's L3
// service, the patterned record, reports as text, and a fixture that marks
// the journal and the reports before each resolution.
#ifndef ERSPAN_TESTS_RESOLVE_SUPPORT_H
#define ERSPAN_TESTS_RESOLVE_SUPPORT_H

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "erspan_test.h"
#include "report_lines.h"

namespace resolve_test {

inline sim::L3Service& l3() {
    return sim::chassis().board(sim::kMainBoard).l3();
}

// A record whose every byte the resolution must either write on purpose or
// leave alone.
inline MirrorArp PatternRecord() {
    MirrorArp rec;
    std::memset(&rec, 0xA5, sizeof rec);
    return rec;
}

// A report as its kind, code or level and text, with the source lines
// masked: the lines are checked for shape where the shape is the point.
inline std::string Describe(const sim::Report& report) {
    return std::string(sim::reportKindName(report.kind)) + "(" +
           std::to_string(report.codeOrLevel) + ") " + erspan_test::MaskLines(report.text);
}

// The configuration under test and the marks taken before the last
// resolution; what the journal and the reports hold since.
class ResolveFixture : public erspan_test::ErspanTest {
protected:
    void MarkBeforeResolving() {
        journalMark_ = journal().mark();
        reportMark_ = reports().mark();
    }

    std::vector<sim::Call> Calls(std::string_view name) const {
        return journal().calls(name, journalMark_);
    }
    std::vector<sim::Report> Reports() const { return reports().since(reportMark_); }
    std::vector<std::string> ReportTexts() const {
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

}  // namespace resolve_test

#endif
