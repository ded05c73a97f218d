// Everything erspan-sim says, as readable text or as one JSON object per
// event (JSON lines). The interpreter decides what happened; the printer
// only decides how it reads.
#ifndef ERSPAN_SIM_TOOL_PRINTER_H
#define ERSPAN_SIM_TOOL_PRINTER_H

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "statement.h"

namespace erspan_sim {

struct PrintOptions {
    bool json = false;
    bool trace = false;  // every service call, not only entry points and mirror-core actions
    bool quiet = false;  // only failures and the summary
};

class Printer {
public:
    Printer(PrintOptions options, std::FILE* out) : options_(options), out_(out) {}

    const PrintOptions& options() const { return options_; }

    void scenario(const std::string& name);
    void statement(const Origin& origin, bool step);
    void call(const sim::Call& call);
    void sync(const sim::SyncMessage& message);
    void report(const sim::Report& report);
    // What a board holds for one observe index after a step; empty text: nothing any more.
    void holds(const std::string& board, uint32_t obIndex, const std::string& text);
    void note(const std::string& text);
    void show(const std::string& title, const std::vector<std::string>& lines);
    void expectation(const Origin& origin, bool ok, const std::string& expected,
                     const std::string& found);
    void error(const Origin& origin, const std::string& message);
    void summary(const std::string& name, size_t statements, size_t expectations,
                 size_t failures);

private:
    void line(const std::string& text);
    using Fields = std::initializer_list<std::pair<const char*, nlohmann::ordered_json>>;
    void json(const char* event, Fields fields);

    PrintOptions options_;
    std::FILE* out_;
};

}  // namespace erspan_sim

#endif
