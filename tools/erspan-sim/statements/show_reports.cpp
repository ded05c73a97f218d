// SPDX-License-Identifier: Apache-2.0
// show reports: the reports the boards made in the last step.
#include <algorithm>

#include "show_text.h"
#include "statement_family.h"

#include "sim/chassis.h"

namespace erspan_sim {
namespace {

// `stepReports` marks where the last step began in the chassis's report log, and `since` gives
// what came after it. The log is shared by the boards, so the board choice is a filter on each
// report's sender, not a loop over boards.
void run(Runner& runner, const Statement& s)
{
    const std::vector<std::string> from = runner.fromBoards(s);
    Shown shown;
    for (const sim::Report& r : runner.chassis().reports().since(runner.stepReports())) {
        if (fromOneOf(from, r.board)) {
            // `codeOrLevel` holds a code for a DiagLog report and a level for the other kinds. The
            // same flag picks the wording of the line and the field name in the row, so the number
            // isn't read as the wrong one.
            const bool diag = r.kind == sim::ReportKind::DiagLog;
            shown.lines.push_back("[" + r.board + "] " + sim::reportKindName(r.kind) + " " +
                                  (diag ? codeText(r.codeOrLevel) : "level " + num(r.codeOrLevel)) +
                                  ": " + r.text);
            shown.rows.emplace_back("report", Values{{"board", r.board},
                                                     {"kind", sim::reportKindName(r.kind)},
                                                     {diag ? "code" : "level", num(r.codeOrLevel)},
                                                     {"text", r.text}});
        }
    }
    showCapped(runner.printer(), "reports of the last step", std::move(shown));
}

}  // namespace

const StatementFamily& statementFamily_show_reports()
{
    static const StatementFamily kFamily{
        kTellingSection + 140,
        {
            {"show reports", "", "show reports", "Reports of the last step.", BoardRule::From,
             false, parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
