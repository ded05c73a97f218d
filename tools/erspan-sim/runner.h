// SPDX-License-Identifier: Apache-2.0
// Runs a scenario's statements on the simulated chassis, each through its
// row's run (statements/), and keeps what the runs share: the step's marks
// in the journal, on the bus and in the reports, the story told after each
// step, the boards a statement means, the expectations counted. Switch
// behaviour is the simulated switch's.
#ifndef ERSPAN_SIM_TOOL_RUNNER_H
#define ERSPAN_SIM_TOOL_RUNNER_H

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "explainer.h"
#include "fields.h"
#include "holdings.h"
#include "run_scenario.h"
#include "printer.h"
#include "statement.h"

namespace erspan_sim {

class Runner {
public:
    Runner(const std::string& dir, Printer& printer) : dir_(dir), printer_(printer) {}

    RunResult run(const Scenario& scenario);

    // ---- What a family's run uses ----
    sim::Chassis& chassis();
    Printer& printer() { return printer_; }
    const std::string& scenarioDir() const { return dir_; }
    // The boards the statement means, by its row's rule and its `on`.
    std::vector<sim::Board*> targets(const Statement& s);
    // The boards whose doings the statement looks at; empty: any board.
    std::vector<std::string> fromBoards(const Statement& s);
    // An expectation not met, or a statement that could not be applied.
    void fail(const Origin& origin, const std::string& message);
    // A statement's input (a file it names) that cannot be used: exit status 2.
    void inputFail(const Origin& origin, const std::string& message);

    // ---- What the expect families read ----
    // An expectation compared: counted (a failure when not met) and told.
    void expectation(const Origin& origin, bool met, const std::string& expected,
                     const std::string& found);
    // Where the last step's calls and reports begin in the journal and the reports.
    size_t stepCalls() const { return marks_.journal; }
    size_t stepReports() const { return marks_.reports; }
    // Table-sync messages of the steps before the last, counted by (id, sender).
    const std::map<std::pair<uint32_t, std::string>, uint64_t>& syncTotals() const
    {
        return syncTotals_;
    }
    // The last route-info answer for the key on the board; null: none asked.
    const RouteInfoView* lastRouteInfo(const std::string& board, const MirrorKey& key) const;
    // What explain prints for the observe index on the board.
    std::vector<std::string> explanation(const sim::Board& board, uint32_t obIndex);
    // What differs between the boards; rows, when given: each differing field
    // as a row (--json).
    std::vector<std::string> differences(const std::vector<sim::Board*>& boards,
                                         Printer::Rows* rows = nullptr);

    // ---- What the telling and the mirror core's families use ----
    // Keeps the answer of a route-info query, for expect route-info.
    void keepRouteInfo(const std::string& board, const MirrorKey& key, const RouteInfoView& view);
    // What the calls seen so far tell of each resolution (tick marks the cycles it does not
    // record).
    Explainer& explainer() { return explainer_; }
    // What explain prints, for --json: where the record came from, a port that disagrees,
    // the resolution's step.
    Printer::Rows explanationRows(const sim::Board& board, uint32_t obIndex);
    // A cycle of a tick that is not its last ended: what it did is told, then
    // dropped as a new step begins, so that memory stays flat however many cycles.
    void nextCycle();
    // A signal stopped the run inside the statement: noted for the exit status,
    // what happened so far told.
    void interrupted(const Origin& origin);

private:
    // Per board in the chassis' order: a line per observe index.
    using Holdings = std::vector<std::pair<std::string, std::map<uint32_t, std::string>>>;

    struct Marks {
        size_t journal = 0;      // the step's first call
        uint64_t bus = 0;        // the step's first table-sync message (its seq)
        size_t reports = 0;      // the step's first report
        size_t toldJournal = 0;  // what has been printed of the step
        uint64_t toldBus = 0;
        size_t toldReports = 0;
    };

    void beginStep();
    void flush();  // prints what happened since the last flush
    void tell(const Holdings& before);
    Holdings holdings();
    std::string callText(const sim::Call& call);
    std::string answerText(const sim::Call& call);

    // The route the board's simulated table matches for a route look-up call.
    std::string prefixOf(const sim::Call& call);

    std::string dir_;
    Printer& printer_;
    Marks marks_;
    RunResult result_;
    // Table-sync messages of the steps before the last, counted by (id, sender).
    std::map<std::pair<uint32_t, std::string>, uint64_t> syncTotals_;
    // The last route-info answer per (board, key).
    std::map<std::pair<std::string, std::pair<uint32_t, uint32_t>>, RouteInfoView> routeInfos_;
    // Mirror memory blocks by address, numbered in the order they were handed out,
    // so that a trace names blocks the same way on every run.
    std::map<std::string, uint64_t> blocks_;
    uint64_t nextBlock_ = 1;
    Explainer explainer_{[this](const sim::Call& call) { return prefixOf(call); }};
};

// Whether what a board sent or did counts: from is the boards `on` named
// (Runner::fromBoards); empty, any board.
bool fromOneOf(const std::vector<std::string>& from, const std::string& board);

}  // namespace erspan_sim

#endif
