// SPDX-License-Identifier: Apache-2.0
// show memory: the mirror memory the chassis shares, its blocks still
// allocated and the bad frees.
#include "show_text.h"
#include "statement_family.h"

#include "sim/chassis.h"

namespace erspan_sim {
namespace {

// Reads the one memory shared by the chassis, so no board is picked from the statement. Totals
// come first, then the blocks still outstanding, then the errors, in the text and the rows alike.
void run(Runner& runner, const Statement&)
{
    const sim::MirrorMemory& m = runner.chassis().memory();
    Shown shown;
    // This assignment sets the first two lines, so it has to come before the loops that append.
    // Outstanding and peak are each told as blocks and bytes, and the second line gives the
    // running counts of allocations, frees and errors.
    shown.lines = {"outstanding " + counted(m.outstanding().size(), "block") + ", " +
                       counted(m.currentBytes(), "byte") + "; peak " +
                       counted(m.peakCount(), "block") + ", " + counted(m.peakBytes(), "byte"),
                   counted(m.allocCount(), "allocation") + ", " + counted(m.freeCount(), "free") +
                       ", " + counted(m.errors().size(), "error")};
    // The first two lines' counts are one row.
    shown.rows = {{"memory", Values{{"outstanding", num(m.outstanding().size())},
                                    {"current-bytes", num(m.currentBytes())},
                                    {"peak", num(m.peakCount())},
                                    {"peak-bytes", num(m.peakBytes())},
                                    {"allocations", num(m.allocCount())},
                                    {"frees", num(m.freeCount())},
                                    {"errors", num(m.errors().size())}}}};
    // Each block not yet freed names the file and line it came from and its board, which is what
    // finds a leak. The row joins the place into one `at` field, as in `file:line`.
    for (const sim::Allocation& a : m.outstanding()) {
        shown.lines.push_back("outstanding " + counted(a.size, "byte") + " from " + a.file + ":" +
                              num(a.line) + " on " + a.board);
        shown.rows.emplace_back(
            "outstanding",
            Values{{"size", num(a.size)}, {"at", a.file + ":" + num(a.line)}, {"board", a.board}});
    }
    // An error row has no `board` field, unlike an outstanding block, so a reader of the rows
    // can't count on one.
    for (const sim::MemoryError& e : m.errors()) {
        shown.lines.push_back("error: " + e.what + " at " + e.file + ":" + num(e.line));
        shown.rows.emplace_back("error",
                                Values{{"error", e.what}, {"at", e.file + ":" + num(e.line)}});
    }
    // `shown` is moved away here, so nothing may read it afterwards.
    showCapped(runner.printer(), "mirror memory", std::move(shown));
}

}  // namespace

const StatementFamily& statementFamily_show_memory()
{
    static const StatementFamily kFamily{
        kTellingSection + 160,
        {
            {"show memory", "", "show memory",
             "The mirror memory: outstanding blocks, peaks, errors.", BoardRule::None, false,
             parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
