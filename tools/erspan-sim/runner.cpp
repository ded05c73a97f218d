// SPDX-License-Identifier: Apache-2.0
// Statements to calls of the simulated switch, and its state to text.
//
// A step is a statement that changes the switch. When a step begins, what
// the previous one left in the journal, on the bus and in the reports is
// dropped (the bus counted first, for `all`), so that a run of any length
// holds only its current step; a `tick N` keeps only its last cycle's.
// After the step, what the library and the mirror cores did is told, then
// every board's holdings that changed. "The last step" in show and expect
// means that step.
#include "run_scenario.h"

#include <algorithm>
#include <set>

#include "interrupt.h"
#include "runner.h"
#include "statement_table.h"
#include "text.h"

namespace erspan_sim {
bool fromOneOf(const std::vector<std::string>& from, const std::string& board)
{
    return from.empty() || std::find(from.begin(), from.end(), board) != from.end();
}

// ---- The run ----

RunResult Runner::run(const Scenario& scenario)
{
    sim::reset();
    // Per-call memory history would grow with every tick; the counters stay.
    chassis().memory().setHistory(false);
    printer_.scenario(scenario.name);
    for (const Statement& s : scenario.statements) {
        if (interruptSignal() != 0) {
            if (result_.interrupted == 0) {
                result_.interrupted = interruptSignal();
                result_.stoppedAt = s.origin;
            }
            break;
        }
        const bool step = s.decl->step;
        printer_.statement(s.origin, step);
        printer_.flushOutput();
        explainer_.step("line " + num(s.origin.line));
        if (step) {
            beginStep();
        }
        const Holdings before = step ? holdings() : Holdings();
        try {
            s.decl->run(*this, s);
        } catch (const std::exception& e) {
            fail(s.origin, escapeText(e.what()));
        }
        if (step) {
            tell(before);
        }
        // Told as it happens, even into a file: an interrupted run keeps it.
        printer_.flushOutput();
    }
    sim::reset();
    return result_;
}

sim::Chassis& Runner::chassis()
{
    return sim::chassis();
}

void Runner::beginStep()
{
    sim::Chassis& c = chassis();
    result_.peakHeld =
        std::max(result_.peakHeld,
                 c.journal().all().size() + c.bus().posted().size() + c.reports().all().size());
    for (const sim::SyncMessage& m : c.bus().posted()) {
        ++syncTotals_[{m.tableId, m.from}];
    }
    c.discardHistory();
    c.journal().discardBefore(c.journal().mark());
    c.reports().discardBefore(c.reports().mark());
    marks_.journal = marks_.toldJournal = c.journal().mark();
    marks_.bus = marks_.toldBus = c.bus().nextSeq();
    marks_.reports = marks_.toldReports = c.reports().mark();
}

void Runner::flush()
{
    sim::Chassis& c = chassis();
    for (const sim::Call& call : c.journal().since(marks_.toldJournal)) {
        explainer_.take(call);
        printer_.call(call, callText(call), answerText(call));
    }
    marks_.toldJournal = c.journal().mark();
    for (const sim::SyncMessage& m : c.bus().posted()) {
        if (m.seq >= marks_.toldBus) {
            printer_.sync(m, valuesOf(SyncView{&m}));
        }
    }
    marks_.toldBus = c.bus().nextSeq();
    for (const sim::Report& r : c.reports().since(marks_.toldReports)) {
        printer_.report(r);
    }
    marks_.toldReports = c.reports().mark();
}

void Runner::nextCycle()
{
    flush();
    beginStep();
}

void Runner::interrupted(const Origin& origin)
{
    result_.interrupted = interruptSignal();
    result_.stoppedAt = origin;
    flush();
}

void Runner::tell(const Holdings& before)
{
    flush();
    const Holdings after = holdings();
    const bool structured = printer_.options().json;
    for (const auto& [board, now] : after) {
        const auto was = std::find_if(before.begin(), before.end(),
                                      [&](const auto& entry) { return entry.first == board; });
        const sim::Board* holder = chassis().findBoard(board);
        for (const auto& [obIndex, text] : now) {
            if (was == before.end() || was->second.count(obIndex) == 0 ||
                was->second.at(obIndex) != text) {
                printer_.holds(board, obIndex, text,
                               structured && holder != nullptr ? holdingParts(*holder, obIndex)
                                                               : Printer::Rows());
            }
        }
        if (was == before.end()) {
            continue;
        }
        for (const auto& [obIndex, text] : was->second) {
            if (now.count(obIndex) == 0) {
                printer_.holds(board, obIndex, "", {});
            }
        }
    }
}

// Boards in the chassis' order, whatever order `on` named them in.
Runner::Holdings Runner::holdings()
{
    Holdings out;
    if (printer_.options().quiet) {
        return out;
    }
    for (sim::Board* b : chassis().boards()) {
        out.emplace_back(b->name(), holdingsOf(*b));
    }
    return out;
}

void Runner::fail(const Origin& origin, const std::string& message)
{
    printer_.error(origin, message);
    ++result_.failures;
}

// An unusable input file is told where parse errors are (stderr), not with the story.
void Runner::inputFail(const Origin& origin, const std::string& message)
{
    printer_.flushOutput();
    printer_.inputError(origin.file, origin.line, origin.text, message);
    ++result_.failures;
    ++result_.inputErrors;
}

std::vector<sim::Board*> Runner::targets(const Statement& s)
{
    const bool everyByDefault = s.decl->boards == BoardRule::Every;
    if (s.on.all || (!s.on.named && everyByDefault)) {
        return chassis().boards();
    }
    if (!s.on.named) {
        return {&chassis().mainBoard()};
    }
    std::vector<sim::Board*> out;
    for (sim::Board* b : chassis().boards()) {
        if (fromOneOf(s.on.names, b->name())) {
            out.push_back(b);
        }
    }
    return out;
}

std::vector<std::string> Runner::fromBoards(const Statement& s)
{
    return s.on.named && !s.on.all ? s.on.names : std::vector<std::string>();
}

void Runner::expectation(const Origin& origin, bool met, const std::string& expected,
                         const std::string& found)
{
    ++result_.expectations;
    if (!met) {
        ++result_.failures;
    }
    printer_.expectation(origin, met, expected, found);
}

void Runner::keepRouteInfo(const std::string& board, const MirrorKey& key,
                           const RouteInfoView& view)
{
    routeInfos_[{board, {key.vrId, key.obIndex}}] = view;
}

const RouteInfoView* Runner::lastRouteInfo(const std::string& board, const MirrorKey& key) const
{
    const auto found = routeInfos_.find({board, {key.vrId, key.obIndex}});
    return found == routeInfos_.end() ? nullptr : &found->second;
}

// Heap addresses differ from run to run: a block is named by its number.
std::string Runner::callText(const sim::Call& call)
{
    std::string args = call.args;
    const bool frees = call.name == "ZALD_MemFree_F";
    for (const char* label : {"ptr=0x", "list=0x"}) {
        const size_t at = args.find(label);
        if (at == std::string::npos) {
            continue;
        }
        const size_t start = at + std::string_view(label).size() - 2;
        size_t end = start + 2;
        while (end < args.size() && std::isxdigit(static_cast<unsigned char>(args[end])) != 0) {
            ++end;
        }
        const std::string addr = args.substr(start, end - start);
        std::string name = "block ?";
        const auto known = blocks_.find(addr);
        if (known != blocks_.end()) {
            name = "block " + num(known->second);
            if (frees) {
                blocks_.erase(known);
            }
        } else if (!frees && addr != "0x0") {
            blocks_[addr] = nextBlock_;
            name = "block " + num(nextBlock_++);
        }
        args.replace(start, end - start, name);
    }
    return args;
}

// What differs between the boards, per observe index: the record, the AIB
// pair record, the binding, the programmed port.
std::vector<std::string> Runner::differences(const std::vector<sim::Board*>& boards,
                                             Printer::Rows* rows)
{
    std::vector<std::string> out;
    if (boards.size() < 2) {
        return out;
    }
    std::set<uint32_t> obs;
    for (sim::Board* b : boards) {
        for (const auto& [ob, text] : holdingsOf(*b)) {
            obs.insert(ob);
        }
    }
    using Read = Values (*)(const sim::Board&, uint32_t);
    const std::vector<std::pair<const char*, Read>> parts = {
        {"record",
         [](const sim::Board& b, uint32_t ob) { return presentValues(recordOfIndex(b, ob)); }},
        {"aib-pair",
         [](const sim::Board& b, uint32_t ob) { return presentValues(aibPairOfIndex(b, ob)); }},
        {"binding", [](const sim::Board& b, uint32_t ob) { return bindingValues(b, ob); }},
        {"port",
         [](const sim::Board& b, uint32_t ob) {
             Values v = portValues(b, ob);
             // A port not programmed is the same whether it was removed, failed or
             // never programmed (a board that restarted has no entry at all).
             if (const std::string* programmed = find(v, "programmed");
                 programmed == nullptr || *programmed == "no") {
                 return Values{{"programmed", "no"}};
             }
             // How often a board programmed a port is its own history, not its state.
             v.erase(std::remove_if(v.begin(), v.end(),
                                    [](const auto& f) {
                                        return f.first == "programs" || f.first == "removals" ||
                                               f.first == "origin";
                                    }),
                     v.end());
             return v;
         }},
    };
    for (uint32_t ob : obs) {
        for (const auto& [name, read] : parts) {
            // The main board allocates the pairs the others hold and bind: only
            // the boards that bind have bindings to compare.
            std::vector<sim::Board*> compared;
            for (sim::Board* b : boards) {
                if (std::string_view(name) != "binding" || b->answers().isMmb == 0) {
                    compared.push_back(b);
                }
            }
            if (compared.size() < 2) {
                continue;
            }
            const Values first = read(*compared[0], ob);
            for (size_t i = 1; i < compared.size(); ++i) {
                const Values other = read(*compared[i], ob);
                if (other == first) {
                    continue;
                }
                std::string fields;
                const auto differs = [&](const std::string& field, const std::string& mine,
                                         const std::string& theirs) {
                    if (rows != nullptr) {
                        rows->emplace_back("difference",
                                           Values{{"ob", num(ob)},
                                                  {"thing", name},
                                                  {"first-board", compared[0]->name()},
                                                  {"other-board", compared[i]->name()},
                                                  {"field", field},
                                                  {"first", mine},
                                                  {"other", theirs}});
                    }
                };
                for (const auto& [field, value] : first) {
                    const std::string* v = find(other, field);
                    if (v == nullptr || *v != value) {
                        fields += " " + field + " " + value + "/" + (v == nullptr ? "-" : *v);
                        differs(field, value, v == nullptr ? "-" : *v);
                    }
                }
                for (const auto& [field, value] : other) {
                    if (find(first, field) == nullptr) {
                        fields += " " + field + " -/" + value;
                        differs(field, "-", value);
                    }
                }
                out.push_back("ob " + num(ob) + " " + name + " " + compared[0]->name() + "/" +
                              compared[i]->name() + ":" + fields);
            }
        }
    }
    return out;
}

RunResult runScenario(const Scenario& scenario, const std::string& dir, Printer& printer)
{
    Runner runner(dir, printer);
    return runner.run(scenario);
}

}  // namespace erspan_sim
