// SPDX-License-Identifier: Apache-2.0
// Helpers the library tests share for what the journal and the report log
// hold: table row names, the service calls since a mark with or without the
// report calls, and reports as text with their source lines masked.
#ifndef ERSPAN_TESTS_REPORT_LINES_H
#define ERSPAN_TESTS_REPORT_LINES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace erspan_test {

// Test names of table rows: the row's own name, so a failing row says which it is.
struct RowName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& row) const
    {
        return row.param.name;
    }
};

// The two calls every report makes; they are journaled like any service.
inline bool IsReportCall(const std::string& name)
{
    return name == "FWM_ORCH_MIRR_DiagLog" || name == "MIRR_PrintDbg";
}

// The report calls are journaled too; tests that look at them as reports
// leave them out of the service lists.
inline std::vector<std::string> WithoutReports(std::vector<std::string> names)
{
    std::erase_if(names, [](const std::string& name) { return IsReportCall(name); });
    return names;
}

// The services the library called since the mark, in order, the report
// calls included; on one board only if one is named.
inline std::vector<std::string> JournaledServices(size_t mark, const std::string& board = {})
{
    sim::JournalQuery query;
    query.kind = sim::CallKind::Service;
    query.board = board;
    query.from = mark;
    return sim::chassis().journal().names(query);
}

// A report's text with the source lines replaced by '#': "Line=#!" in a
// check failure, "(ERSPAN,#)" after a message. The line moves with every
// edit of the library; only its presence is checked here.
inline std::string MaskLines(const std::string& text)
{
    static const std::regex checkLine(R"(Line=[0-9]+!)");
    static const std::regex tagLine(R"(\(ERSPAN,[0-9]+\))");
    return std::regex_replace(std::regex_replace(text, checkLine, "Line=#!"), tagLine,
                              "(ERSPAN,#)");
}

// "DiagLog <code> <text>" / "PrintDbg <level> <text>", the lines masked.
inline std::vector<std::string> ReportLines(const std::vector<sim::Report>& reports)
{
    std::vector<std::string> out;
    for (const sim::Report& report : reports) {
        out.push_back(std::string(sim::reportKindName(report.kind)) + " " +
                      std::to_string(report.codeOrLevel) + " " + MaskLines(report.text));
    }
    return out;
}

// A failed check as ReportLines shows it: the diagnostic log with the
// check's code, then the level-4 debug print of the same text.
inline std::vector<std::string> CheckFailureLines(uint32_t code, const std::string& label)
{
    const std::string text = label + ", expRet=0,Line=#!(ERSPAN)";
    return {"DiagLog " + std::to_string(code) + " " + text, "PrintDbg 4 " + text};
}

}  // namespace erspan_test

#endif
