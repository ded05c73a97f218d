// SPDX-License-Identifier: Apache-2.0
// Text and JSON-lines output.
#include "printer.h"

#include <unistd.h>

#include "explainer.h"

namespace erspan_sim {

// Writes the events of a run either as indented text or as one JSON object per line, each method
// choosing by the options it shares with the others. JSON events pass through emit() and then
// line() to the output stream, with field texts given real types by typedValue on the way. Quiet
// silences the running commentary, while failed expectations, errors, summaries and interruptions
// still come out. Text input errors and the progress line go to the error stream instead.
nlohmann::ordered_json typedValue(std::string_view field, const std::string& text)
{
    const ValueKind* kind = kindOfField(field);
    // A field of no known kind stays a string.
    if (kind == nullptr) {
        return text;
    }
    switch (*kind) {
        case ValueKind::Number:
        case ValueKind::Flag:
        case ValueKind::Code: {
            // A code's text begins with its number ("0x1001 no record").
            char* end = nullptr;
            // Base 0 reads the prefix, so "0x1001" becomes 4097 and "12" stays 12.
            const uint64_t n = std::strtoull(text.c_str(), &end, 0);
            // The number must fill the text, except that a code may be followed by a space and its
            // words. "0x1001 no record" thus becomes 4097 as a code but stays a string as a plain
            // number.
            const bool whole = !text.empty() && end != text.c_str() &&
                               (*end == '\0' || (*kind == ValueKind::Code && *end == ' '));
            return whole ? nlohmann::ordered_json(n) : nlohmann::ordered_json(text);
        }
        case ValueKind::YesNo:
            // Any other wording is kept as text, so nothing is lost by forcing it into a boolean.
            return text == "yes"  ? nlohmann::ordered_json(true)
                   : text == "no" ? nlohmann::ordered_json(false)
                                  : nlohmann::ordered_json(text);
        case ValueKind::Mac:
        case ValueKind::Address:
        case ValueKind::Word:
            break;
    }
    return text;
}

nlohmann::ordered_json toJson(const Values& values)
{
    // Made an object explicitly: without fields it prints as {} and not as null.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, value] : values) {
        // If a name occurs twice, the later value replaces the earlier one.
        object[name] = typedValue(name, value);
    }
    return object;
}

void Printer::line(const std::string& text)
{
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
}

// The indent of -1 keeps the object on a single line, which JSON-lines readers rely on; line
// breaks inside strings are escaped by dump().
void Printer::emit(nlohmann::ordered_json& object)
{
    // Text reaches here escaped; a byte that slipped through is replaced, never fatal.
    line(object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void Printer::json(const char* event, Fields fields)
{
    nlohmann::ordered_json object;
    // Set first because ordered_json keeps insertion order, so each line begins with its event.
    object["event"] = event;
    for (const auto& [name, value] : fields) {
        object[name] = value;
    }
    emit(object);
}

void Printer::scenario(const std::string& name)
{
    // JSON is tested before quiet, so the scenario event, with the schema version readers need,
    // appears even in a quiet run.
    if (options_.json) {
        json("scenario", {{"schema", kJsonSchemaVersion}, {"name", name}});
    } else if (!options_.quiet) {
        line("=== " + name);
    }
}

// The step flag shows only in JSON; the text form is the same for both kinds of statement.
void Printer::statement(const Origin& origin, bool step)
{
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        json("statement",
             {{"file", origin.file}, {"line", origin.line}, {"text", origin.text}, {"step", step}});
        return;
    }
    (void)step;
    line(std::to_string(origin.line) + "> " + origin.text);
}

void Printer::call(const sim::Call& c, const std::string& args, const std::string& answer)
{
    const bool service = c.kind == sim::CallKind::Service;
    // A faulted call is shown at any verbosity, trace shows every call, and verbose shows those
    // that are not service calls. Quiet overrides all three, even for a fault.
    const bool shown = c.faulted || options_.trace || (options_.verbose && !service);
    if (options_.quiet || !shown) {
        return;
    }
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "call";
        object["kind"] = sim::kindName(c.kind);
        object["board"] = c.board;
        object["name"] = c.name;
        object["args"] = args;
        // The shape of the result depends on the call: a predicate gives true or false, a core
        // call gives no result at all, and others give the number, with its name added only where
        // it is a code.
        if (isPredicate(c)) {
            object["result"] = c.result != 0;  // a yes/no answer, not a code
        } else if (c.kind != sim::CallKind::Core) {
            object["result"] = c.result;
            // A count of next hops or a flag is no code to name.
            if (answersCode(c)) {
                object["code"] = codeText(c.result);
            }
        }
        if (!answer.empty()) {
            object["answer"] = answer;
        }
        object["fault"] = c.faulted;
        emit(object);
        return;
    }
    std::string text = "    [" + c.board + "] " + c.name + "(" + args + ")";
    // As in the JSON form, a core call has no result to print.
    if (c.kind != sim::CallKind::Core) {
        text += " -> " + answerWord(c);
    }
    if (!answer.empty()) {
        text += ": " + answer;
    }
    line(c.faulted ? text + "   <- injected fault" : text);
}

void Printer::sync(const sim::SyncMessage& m, const Values& fields)
{
    // Needs verbose or trace; a plain run leaves sync messages out.
    if (options_.quiet || !(options_.verbose || options_.trace)) {
        return;
    }
    if (options_.json) {
        json("sync", {{"from", m.from}, {"id", m.tableId}, {"fields", toJson(fields)}});
        return;
    }
    line("    sync " + joined(fields));
}

void Printer::report(const sim::Report& r)
{
    // Debug prints are the noisy kind and need trace; other reports need only a run that is not
    // quiet.
    if (options_.quiet || (r.kind == sim::ReportKind::PrintDbg && !options_.trace)) {
        return;
    }
    // The one number in a report is a code for a diagnostic log and a level otherwise, so this
    // picks both the JSON key and the wording of the text.
    const bool diag = r.kind == sim::ReportKind::DiagLog;
    if (options_.json) {
        json("report", {{"board", r.board},
                        {"kind", sim::reportKindName(r.kind)},
                        {diag ? "code" : "level", r.codeOrLevel},
                        {"text", r.text}});
        return;
    }
    line("    report [" + r.board + "] " + sim::reportKindName(r.kind) + " " +
         (diag ? codeText(r.codeOrLevel) : "level " + std::to_string(r.codeOrLevel)) + ": " +
         r.text);
}

void Printer::holds(const std::string& board, uint32_t obIndex, const std::string& text,
                    const Rows& parts)
{
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        // The separate parts appear only in JSON, keyed by thing, so a thing listed twice would
        // keep its last fields. The text form prints just the ready-made state.
        nlohmann::ordered_json byThing = nlohmann::ordered_json::object();
        for (const auto& [thing, fields] : parts) {
            byThing[thing] = toJson(fields);
        }
        json("holds", {{"board", board}, {"ob", obIndex}, {"state", text}, {"parts", byThing}});
        return;
    }
    // An empty state means the board holds nothing for this index, and the line says so instead of
    // ending at the colon.
    line("  " + board + " ob " + std::to_string(obIndex) + ": " +
         (text.empty() ? "nothing any more" : text));
}

void Printer::note(const std::string& text)
{
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        json("note", {{"text", text}});
        return;
    }
    line("  " + text);
}

// Reads like a note in text; only the event name tells the two apart in JSON.
void Printer::say(const std::string& text)
{
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        json("say", {{"text", text}});
        return;
    }
    line("  " + text);
}

void Printer::values(const std::string& what, const Values& fields)
{
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        json("values", {{"what", what}, {"fields", toJson(fields)}});
        return;
    }
    line("  " + what + ": " + joined(fields));
}

// An empty listing prints "(none)", so that it can't be mistaken for output cut short.
void Printer::show(const std::string& title, const std::vector<std::string>& lines,
                   const Rows& rows)
{
    titled("show", title, lines, rows, "(none)");
}

void Printer::explain(const std::string& title, const std::vector<std::string>& lines,
                      const Rows& rows)
{
    // The null pointer means an empty explanation gets its title and no filler line.
    titled("explain", title, lines, rows, nullptr);
}

// The lines go to both forms, the typed rows to JSON alone. The caller has to supply both, since
// neither is derived from the other here.
void Printer::titled(const char* event, const std::string& title,
                     const std::vector<std::string>& lines, const Rows& rows, const char* empty)
{
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        // An array and not an object, so rows keep their order and two may have the same thing.
        nlohmann::ordered_json things = nlohmann::ordered_json::array();
        for (const auto& [thing, fields] : rows) {
            things.push_back({{"thing", thing}, {"fields", toJson(fields)}});
        }
        json(event, {{"what", title}, {"lines", lines}, {"rows", things}});
        return;
    }
    line("  " + title + ":");
    for (const std::string& l : lines) {
        line("    " + l);
    }
    if (lines.empty() && empty != nullptr) {
        line(std::string("    ") + empty);
    }
}

void Printer::expectation(const Origin& origin, bool ok, const std::string& expected,
                          const std::string& found)
{
    if (options_.json) {
        // A failure is always written; a met expectation is written unless quiet.
        if (!options_.quiet || !ok) {
            json("expect", {{"file", origin.file},
                            {"line", origin.line},
                            {"ok", ok},
                            {"expected", expected},
                            {"found", found}});
        }
        return;
    }
    if (ok) {
        // Text is sparser than JSON here: a met expectation shows only with verbose.
        if (!options_.quiet && options_.verbose) {
            line("  ok: " + expected);
        }
        return;
    }
    line(origin.file + ":" + std::to_string(origin.line) + ": expected " + expected + ", found " +
         found);
}

// Quiet is not consulted, so an error during the run always shows.
void Printer::error(const Origin& origin, const std::string& message)
{
    if (options_.json) {
        json("error", {{"file", origin.file},
                       {"line", origin.line},
                       {"text", origin.text},
                       {"message", message}});
        return;
    }
    line(origin.file + ":" + std::to_string(origin.line) + ": " + origin.text + "\n  " + message);
}

// For trouble with the input itself. Zero for the line or the column means there is none to give.
void Printer::inputError(const std::string& file, uint32_t lineNo, const std::string& text,
                         const std::string& message, uint32_t column)
{
    // JSON keeps these on the output stream with the other events, so a reader of that stream
    // misses none; the text form goes to the error stream.
    if (options_.json) {
        if (column != 0) {
            json("error", {{"file", file},
                           {"line", lineNo},
                           {"column", column},
                           {"text", text},
                           {"message", message}});
        } else {
            json("error", {{"file", file}, {"line", lineNo}, {"text", text}, {"message", message}});
        }
        return;
    }
    const std::string where = file + (lineNo == 0 ? "" : ":" + std::to_string(lineNo)) +
                              (column == 0 ? "" : ":" + std::to_string(column)) + ": ";
    // Without a statement to quote, the message follows the place directly instead of on a second
    // line.
    const std::string all = where + (text.empty() ? message : text + "\n  " + message);
    std::fputs(all.c_str(), err_);
    std::fputc('\n', err_);
}

void Printer::summary(const std::string& name, size_t statements, size_t expectations,
                      size_t failures, bool interrupted)
{
    if (options_.json) {
        // The key is present only when the run was cut short; readers should take its absence as
        // false.
        if (interrupted) {
            json("summary", {{"scenario", name},
                             {"statements", statements},
                             {"expectations", expectations},
                             {"failed", failures},
                             {"interrupted", true}});
        } else {
            json("summary", {{"scenario", name},
                             {"statements", statements},
                             {"expectations", expectations},
                             {"failed", failures}});
        }
        return;
    }
    // Two failures in an interrupted run give "2 failed, interrupted". An outcome left empty
    // prints as "all met", so an interrupted run never claims that.
    std::string outcome = failures == 0 ? "" : std::to_string(failures) + " failed";
    if (interrupted) {
        outcome += outcome.empty() ? "interrupted" : ", interrupted";
    }
    line("\n" + name + ": " + counted(statements, "statement") + ", " +
         counted(expectations, "expectation") + ", " + (outcome.empty() ? "all met" : outcome));
}

void Printer::interrupted(const Origin& origin, const char* signal)
{
    if (options_.json) {
        json("interrupted", {{"file", origin.file}, {"line", origin.line}, {"signal", signal}});
    } else {
        line(origin.file + ":" + std::to_string(origin.line) + ": interrupted by " + signal +
             "; the run stops here");
    }
    // Pushes out everything buffered so far, this event included, without waiting for a normal
    // exit.
    flushOutput();
}

void Printer::flushOutput()
{
    std::fflush(out_);
}

// Draws only on a terminal, so a redirected error stream gets no control characters; false tells
// the caller that nothing was drawn.
bool Printer::progress(const std::string& text)
{
    if (isatty(fileno(err_)) == 0) {
        return false;
    }
    // The carriage return goes back to the start of the line and the escape sequence clears what a
    // longer earlier text left behind. No newline follows, so the next call overwrites this one.
    std::fputs(("\r" + text + "\033[K").c_str(), err_);
    std::fflush(err_);
    return true;
}

}  // namespace erspan_sim
