// Text and JSON-lines output.
#include "printer.h"


namespace erspan_sim {

void Printer::line(const std::string& text) {
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
}

void Printer::json(const char* event, Fields fields) {
    nlohmann::ordered_json object;
    object["event"] = event;
    for (const auto& [name, value] : fields) {
        object[name] = value;
    }
    line(object.dump());
}

void Printer::scenario(const std::string& name) {
    if (options_.json) {
        json("scenario", {{"name", name}});
    } else if (!options_.quiet) {
        line("=== " + name);
    }
}

void Printer::statement(const Origin& origin, bool step) {
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        json("statement", {{"file", origin.file},
                           {"line", origin.line},
                           {"text", origin.text},
                           {"step", step}});
        return;
    }
    line((step ? "\n" : "") + std::to_string(origin.line) + "> " + origin.text);
}

void Printer::call(const sim::Call& c) {
    if (options_.quiet || (c.kind == sim::CallKind::Service && !options_.trace && !c.faulted)) {
        return;
    }
    if (options_.json) {
        json("call", {{"kind", sim::kindName(c.kind)},
                      {"board", c.board},
                      {"name", c.name},
                      {"args", c.args},
                      {"result", c.result},
                      {"fault", c.faulted}});
        return;
    }
    std::string text = "    [" + c.board + "] " + c.name + "(" + c.args + ")";
    if (c.kind != sim::CallKind::Core) {
        text += " -> " + std::to_string(c.result);
    }
    line(c.faulted ? text + "   <- injected fault" : text);
}

void Printer::sync(const sim::SyncMessage& m) {
    if (options_.quiet) {
        return;
    }
    const std::string text = sim::describeSync(m.tableId, m.data);
    if (options_.json) {
        json("sync", {{"from", m.from}, {"id", m.tableId}, {"record", text}});
        return;
    }
    line("    sync " + std::to_string(m.tableId) + " from " + m.from + ": " + text);
}

void Printer::report(const sim::Report& r) {
    if (options_.quiet || (r.kind == sim::ReportKind::PrintDbg && !options_.trace)) {
        return;
    }
    if (options_.json) {
        json("report", {{"board", r.board},
                        {"kind", sim::reportKindName(r.kind)},
                        {"code", r.codeOrLevel},
                        {"text", r.text}});
        return;
    }
    line("    report [" + r.board + "] " + sim::reportKindName(r.kind) + " " +
         std::to_string(r.codeOrLevel) + ": " + r.text);
}

void Printer::holds(const std::string& board, uint32_t obIndex, const std::string& text) {
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        json("holds", {{"board", board}, {"ob", obIndex}, {"state", text}});
        return;
    }
    line("  " + board + " ob " + std::to_string(obIndex) + ": " +
         (text.empty() ? "nothing any more" : text));
}

void Printer::note(const std::string& text) {
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        json("note", {{"text", text}});
        return;
    }
    line("  " + text);
}

void Printer::show(const std::string& title, const std::vector<std::string>& lines) {
    if (options_.quiet) {
        return;
    }
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "show";
        object["what"] = title;
        object["lines"] = lines;
        line(object.dump());
        return;
    }
    line("  " + title + ":");
    for (const std::string& l : lines) {
        line("    " + l);
    }
    if (lines.empty()) {
        line("    (none)");
    }
}

void Printer::expectation(const Origin& origin, bool ok, const std::string& expected,
                          const std::string& found) {
    if (options_.json) {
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
        if (!options_.quiet) {
            line("  ok: " + expected);
        }
        return;
    }
    line(origin.file + ":" + std::to_string(origin.line) + ": expected " + expected + ", found " +
         found);
}

void Printer::error(const Origin& origin, const std::string& message) {
    if (options_.json) {
        json("error", {{"file", origin.file},
                       {"line", origin.line},
                       {"text", origin.text},
                       {"message", message}});
        return;
    }
    line(origin.file + ":" + std::to_string(origin.line) + ": " + origin.text + "\n  " + message);
}

void Printer::summary(const std::string& name, size_t statements, size_t expectations,
                      size_t failures) {
    if (options_.json) {
        json("summary", {{"scenario", name},
                         {"statements", statements},
                         {"expectations", expectations},
                         {"failed", failures}});
        return;
    }
    line("\n" + name + ": " + std::to_string(statements) + " statements, " +
         std::to_string(expectations) + " expectations, " +
         (failures == 0 ? std::string("all met") : std::to_string(failures) + " failed"));
}

}  // namespace erspan_sim
