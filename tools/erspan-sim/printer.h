// SPDX-License-Identifier: Apache-2.0
// Everything erspan-sim says, as readable text or as one JSON object per
// event (JSON lines, the schema in docs/erspan-sim.schema.json). The
// interpreter decides what happened; the printer only decides how it reads.
//
// Text has three levels: the default tells each statement, what changed on
// each board, reports, errors and failed expectations; -v adds every entry
// point and mirror-core action, table-sync message and met expectation;
// --trace adds every service call with its answer.
#ifndef ERSPAN_SIM_TOOL_PRINTER_H
#define ERSPAN_SIM_TOOL_PRINTER_H

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fields.h"
#include "statement.h"

namespace erspan_sim {

// The version of the JSON lines' schema; a change that breaks a reader bumps it.
// 2: field values typed (numbers, codes as numbers, yes/no as booleans),
// a yes/no service's result a boolean, every show view, route get and
// explain with structured rows (1: docs/erspan-sim.schema.v1.json).
inline constexpr int kJsonSchemaVersion = 2;

struct PrintOptions {
    bool json = false;
    bool verbose = false;  // every entry point, mirror-core action and met expectation
    bool trace = false;    // also every service call, with its answer
    bool quiet = false;    // only failures and the summary
};

class Printer {
public:
    // out: everything; err: the text of errors about input files (JSON: out).
    Printer(PrintOptions options, std::FILE* out, std::FILE* err)
        : options_(options), out_(out), err_(err)
    {
    }

    const PrintOptions& options() const { return options_; }

    void scenario(const std::string& name);
    void statement(const Origin& origin, bool step);
    // args: the call's arguments as they should read (no heap addresses).
    void call(const sim::Call& call, const std::string& args, const std::string& answer);
    void sync(const sim::SyncMessage& message, const Values& fields);
    void report(const sim::Report& report);
    // Things with their fields in the field tables' names ("record", "port"...), for --json.
    using Rows = std::vector<std::pair<std::string, Values>>;
    // What a board holds for one observe index after a step; empty text: nothing any more.
    // parts: the same, thing by thing.
    void holds(const std::string& board, uint32_t obIndex, const std::string& text,
               const Rows& parts);
    void note(const std::string& text);
    void say(const std::string& text);
    void values(const std::string& what, const Values& fields);
    // rows: what the lines show, thing by thing, where it has field tables (--json only).
    void show(const std::string& title, const std::vector<std::string>& lines,
              const Rows& rows = {});
    void explain(const std::string& title, const std::vector<std::string>& lines,
                 const Rows& rows = {});
    void expectation(const Origin& origin, bool ok, const std::string& expected,
                     const std::string& found);
    void error(const Origin& origin, const std::string& message);
    // An error about a file as a whole (it cannot be read, it is empty).
    // column: of the word it is about (0: none).
    void inputError(const std::string& file, uint32_t line, const std::string& text,
                    const std::string& message, uint32_t column = 0);
    // interrupted: the run stopped on a signal, so nothing is "all met".
    void summary(const std::string& name, size_t statements, size_t expectations, size_t failures,
                 bool interrupted = false);
    // The run stopped at the signal in or before the statement.
    void interrupted(const Origin& origin, const char* signal);
    // What was told so far reaches the file or pipe.
    void flushOutput();
    // A progress line on stderr when it is a terminal (empty: wipe it); false: not shown.
    bool progress(const std::string& text);

private:
    // A titled block of lines (and rows for --json) as the event says; empty:
    // the line a block without lines shows, or none.
    void titled(const char* event, const std::string& title, const std::vector<std::string>& lines,
                const Rows& rows, const char* empty);
    void line(const std::string& text);
    using Fields = std::initializer_list<std::pair<const char*, nlohmann::ordered_json>>;
    void json(const char* event, Fields fields);
    void emit(nlohmann::ordered_json& object);

    PrintOptions options_;
    std::FILE* out_;
    std::FILE* err_;
};

// Values as a JSON object, each typed by its field's kind (kindOfField).
nlohmann::ordered_json toJson(const Values& values);
nlohmann::ordered_json typedValue(std::string_view field, const std::string& text);

}  // namespace erspan_sim

#endif
