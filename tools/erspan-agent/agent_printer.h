// SPDX-License-Identifier: Apache-2.0
// What erspan-agent says: one line per event, as text or as JSON lines in
// erspan-sim's conventions ({"event": ..., then the fields}). Reports of
// the library go to stderr, or to syslog.
#ifndef ERSPAN_AGENT_PRINTER_H
#define ERSPAN_AGENT_PRINTER_H

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "erspan_linux/dataplane.h"
#include "port_view.h"
#include "sim/journal.h"
#include "sim/reports.h"

namespace erspan_agent {

struct PrintOptions {
    bool json = false;
    bool trace = false;    // every service call
    bool syslog = false;   // reports to syslog instead of stderr
    bool clock = false;    // prefix text lines with the time since start (running mode)
    bool explain = false;  // why each port goes where it goes, whenever it is printed
};

class AgentPrinter {
public:
    using NameOf = std::function<std::string(uint32_t ifIndex)>;

    AgentPrinter(PrintOptions options, std::FILE* out, NameOf nameOf);

    // The first event: the schema version of what follows (JSON only).
    void started(const std::string& version);
    // cause: "add", "timer", "route", "neigh", "link", "learn"
    void port(const PortView& view, const std::string& cause);
    void removed(uint32_t obIndex, uint32_t delArp, uint32_t delAib);
    // What the data plane does with an observe index's copies now.
    void copies(uint32_t obIndex, const erspan_linux::CopyTarget& target);
    // A mirror session added (session set) or removed.
    void session(const std::string& ifName, uint32_t ifIndex,
                 const std::optional<erspan_linux::DataPlane::Session>& session);
    // kind "observe" (id: the index) or "mirror" (id: the source ifindex, name its name).
    // A file applied again (SIGHUP, reload): what changed, or why nothing did.
    void reloaded(const nlohmann::ordered_json& changes, const std::string& error);
    void counters(const std::string& kind, uint32_t id, const std::string& name,
                  const erspan_linux::CopyStats& stats);
    void call(const sim::Call& call);
    void report(const sim::Report& report);
    void note(const std::string& text);
    // An observe index's last resolution, as erspan-sim's explain tells it.
    void explain(uint32_t obIndex, const std::vector<std::string>& lines);
    const PrintOptions& options() const { return options_; }
    void error(const std::string& text);  // always stderr, also with --json

private:
    void line(const std::string& text);
    std::string portText(const PortView& view);
    double secondsSinceEpoch() const;
    double msSinceStart() const;

    PrintOptions options_;
    std::FILE* out_;
    NameOf nameOf_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace erspan_agent

#endif
