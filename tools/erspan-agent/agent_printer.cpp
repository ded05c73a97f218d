// SPDX-License-Identifier: Apache-2.0
// Text and JSON-lines output of erspan-agent.
#include "agent_printer.h"

#include <syslog.h>

#include <nlohmann/json.hpp>

#include "agent_rows.h"
#include "control_protocol.h"
#include "agent_statements.h"
#include "sim/addr.h"

namespace erspan_agent {

// Turns the agent's events into output, as one JSON object or as readable text depending on the
// options, and writes it to the stream given here. The event methods build their object or text
// and hand it to line(), which ends the line and flushes it. Port, copies and counters events take
// their fields from the row builders, so they match the control socket's answers. Library reports
// skip that stream and go to syslog or stderr; errors go to stderr, and into the stream as well
// with JSON. Interface names come from the nameOf callback, and the clock prefix counts from this
// construction.
AgentPrinter::AgentPrinter(PrintOptions options, std::FILE* out, NameOf nameOf)
    : options_(options),
      out_(out),
      nameOf_(std::move(nameOf)),
      start_(std::chrono::steady_clock::now())
{
}

// Wall clock time for the "time" field of JSON events. It follows adjustments of the system clock,
// so differences between two events are not exact durations.
double AgentPrinter::secondsSinceEpoch() const
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

// Uses the steady clock, so the prefix never runs backwards when the system time is set.
double AgentPrinter::msSinceStart() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
}

void AgentPrinter::line(const std::string& text)
{
    // The prefix is for text only: in front of a JSON object it would make the line unparseable.
    if (options_.clock && !options_.json) {
        char stamp[32];
        // The number is padded to ten characters so that the texts line up: 1234.5 ms gives "[
        // 1234.500 ms] ".
        std::snprintf(stamp, sizeof stamp, "[%10.3f ms] ", msSinceStart());
        std::fputs(stamp, out_);
    }
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    // A reader on a pipe (a test, a log collector) sees each change as it happens.
    std::fflush(out_);
}

std::string AgentPrinter::portText(const PortView& v)
{
    std::string text = "observe " + std::to_string(v.obIndex) + " dip " + v.dip + ": ";
    // Only the unexpected state is spelled out. An unresolved port is marked when it is programmed
    // all the same, a resolved one (last line of the method) when it is not. An unresolved port
    // returns here because the fields below describe a resolution it does not have.
    if (!v.resolved) {
        return text + "unresolved" + (v.programmed ? " (programmed)" : "");
    }
    text += "out " + nameOf_(v.outIfIndex) + " via " + v.nextHop + " dev " + nameOf_(v.l3IfIndex) +
            " mac " + v.mac + " vsi " + std::to_string(v.vsi) + " tag " + std::to_string(v.tag);
    if (v.direct) {
        text += " direct";
    }
    if (v.ecmp) {
        text += " ecmp";
    }
    return text + (v.programmed ? "" : " (not programmed)");
}

void AgentPrinter::port(const PortView& v, const std::string& cause)
{
    if (!options_.json) {
        // In text an added port stands without a prefix, while another cause leads the line, as in
        // "route: observe 3 dip ...". JSON names the cause in both cases.
        line((cause == "add" ? std::string() : cause + ": ") + portText(v));
        return;
    }
    nlohmann::ordered_json object;
    object["event"] = "observe";
    object["cause"] = cause;
    object["time"] = secondsSinceEpoch();
    // Merges the row's keys behind event, cause and time. The ordered object keeps insertion
    // order, so the event name stays first on the line.
    object.update(portViewRow(v, nameOf_));
    line(object.dump());
}

// Both return codes are printed as plain numbers and not judged here; a caller that cares about a
// failed delete has to check them itself.
void AgentPrinter::removed(uint32_t obIndex, uint32_t delArp, uint32_t delAib)
{
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "removed";
        object["ob"] = obIndex;
        object["del-arp"] = delArp;
        object["del-aib"] = delAib;
        line(object.dump());
        return;
    }
    line("observe " + std::to_string(obIndex) + " removed (ERSPAN_DelArp -> " +
         std::to_string(delArp) + ", ERSPAN_DelAib -> " + std::to_string(delAib) + ")");
}

void AgentPrinter::copies(uint32_t obIndex, const erspan_linux::CopyTarget& t)
{
    // An out interface of 0 marks a target that has nowhere to send. The JSON row then leaves out
    // the addresses but still carries ttl and dscp.
    const bool to = t.outIfIndex != 0;
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "copies";
        object["time"] = secondsSinceEpoch();
        object["ob"] = obIndex;
        object.update(copiesRow(t, nameOf_));
        line(object.dump());
        return;
    }
    if (!to) {
        line("copies " + std::to_string(obIndex) + ": none (not resolved)");
        return;
    }
    // VLAN 0 means no tag, so the word is left out. The ERSPAN session number shown is the observe
    // index itself.
    line("copies " + std::to_string(obIndex) + ": out " + nameOf_(t.outIfIndex) + " " +
         sim::formatMac(t.srcMac.data()) + " > " + sim::formatMac(t.dstMac.data()) +
         (t.vlan != 0 ? " vlan " + std::to_string(t.vlan) : std::string()) + " " +
         addressText(t.src.data(), t.v6) + " > " + addressText(t.dst.data(), t.v6) + " ttl " +
         std::to_string(t.ttl) + " dscp " + std::to_string(t.dscp) + " erspan II session " +
         std::to_string(obIndex));
}

void AgentPrinter::session(const std::string& ifName, uint32_t ifIndex,
                           const std::optional<erspan_linux::DataPlane::Session>& s)
{
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "mirror";
        object["dev"] = ifName;
        object["if"] = ifIndex;
        // An empty session is how the caller says that the mirror was removed; there is then no
        // observe index or direction to report.
        object["removed"] = !s.has_value();
        if (s) {
            object["ob"] = s->obIndex;
            object["dir"] = dirsName(s->dirs);
        }
        line(object.dump());
        return;
    }
    if (!s) {
        line("mirror " + ifName + " removed");
        return;
    }
    line("mirror " + ifName + " " + dirsName(s->dirs) + " to observe " +
         std::to_string(s->obIndex));
}

void AgentPrinter::started(const std::string& version)
{
    // Text output has no schema to announce, so the call prints nothing there.
    if (!options_.json) {
        return;
    }
    nlohmann::ordered_json object;
    object["event"] = "agent";
    object["schema"] = kAgentSchemaVersion;
    object["version"] = version;
    line(object.dump());
}

// An empty error string is what marks success here, so a failed reload must pass a reason or it is
// reported as ok.
void AgentPrinter::reloaded(const nlohmann::ordered_json& changes, const std::string& error)
{
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "reload";
        object["time"] = secondsSinceEpoch();
        object["ok"] = error.empty();
        if (!error.empty()) {
            object["reason"] = error;
        }
        // A null summary becomes an empty object, so a reader finds the same type in "changes" on
        // success and on failure.
        object["changes"] = changes.is_null() ? nlohmann::ordered_json::object() : changes;
        line(object.dump());
        return;
    }
    if (!error.empty()) {
        line("reload: " + error);
        return;
    }
    std::string text;
    // Keys with empty values are skipped. A summary of {"added":[3],"removed":[]} prints "reload:
    // added [3]"; if all are empty, or the summary is null, the text says that nothing changed.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (!it.value().empty()) {
            text += " " + it.key() + " " + it.value().dump();
        }
    }
    line("reload:" + (text.empty() ? std::string(" nothing changed") : text));
}

void AgentPrinter::counters(const std::string& kind, uint32_t id, const std::string& name,
                            const erspan_linux::CopyStats& c)
{
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "counters";
        object.update(countersRow(kind, id, name, c));
        line(object.dump());
        return;
    }
    // Observe counters are identified by index and the others by interface name. The dropped total
    // comes first, with its causes in brackets behind it.
    line("counters " + kind + " " + (kind == "observe" ? std::to_string(id) : name) + ": sent " +
         std::to_string(c.sent) + " bytes " + std::to_string(c.bytes) + " truncated " +
         std::to_string(c.truncated) + " dropped " + std::to_string(c.dropped()) + " (unresolved " +
         std::to_string(c.dropUnresolved) + ", too big " + std::to_string(c.dropTooBig) +
         ", no room " + std::to_string(c.dropNoRoom) + ")");
}

void AgentPrinter::call(const sim::Call& c)
{
    if (!options_.trace) {
        return;
    }
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "call";
        object["kind"] = sim::kindName(c.kind);
        object["name"] = c.name;
        object["args"] = c.args;
        // Calls of kind Core are printed without a result in both formats, so a reader must not
        // expect the "result" key on each call event.
        if (c.kind != sim::CallKind::Core) {
            object["result"] = c.result;
        }
        line(object.dump());
        return;
    }
    std::string text = "    " + c.name + "(" + c.args + ")";
    if (c.kind != sim::CallKind::Core) {
        text += " -> " + std::to_string(c.result);
    }
    line(text);
}

void AgentPrinter::report(const sim::Report& r)
{
    // Debug prints are wanted only along with the call trace; other kinds of report pass
    // regardless of the options.
    if (r.kind == sim::ReportKind::PrintDbg && !options_.trace) {
        return;
    }
    const std::string text = std::string("report ") + sim::reportKindName(r.kind) + " " +
                             std::to_string(r.codeOrLevel) + ": " + r.text;
    // The text is passed as an argument to "%s" in both branches, so a percent sign in a library
    // report is printed and not taken as a format. DiagLog reports rank as notices, the others as
    // debug messages.
    if (options_.syslog) {
        ::syslog(r.kind == sim::ReportKind::DiagLog ? LOG_NOTICE : LOG_DEBUG, "%s", text.c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

void AgentPrinter::note(const std::string& text)
{
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "note";
        object["text"] = text;
        line(object.dump());
        return;
    }
    line(text);
}

void AgentPrinter::explain(uint32_t obIndex, const std::vector<std::string>& lines)
{
    // JSON keeps the whole explanation in one event. Text writes a line for each entry, indented
    // under the port it belongs to, and each gets its own clock prefix.
    if (options_.json) {
        nlohmann::ordered_json object;
        object["event"] = "explain";
        object["ob"] = obIndex;
        object["lines"] = lines;
        line(object.dump());
        return;
    }
    for (const std::string& text : lines) {
        line("  " + text);
    }
}

void AgentPrinter::error(const std::string& text)
{
    // Written directly and not through line(), so the message reaches stderr even when the event
    // stream is redirected.
    std::fprintf(stderr, "erspan-agent: %s\n", text.c_str());
    if (options_.json) {
        // A reader of the events sees the failure too, in the same stream.
        nlohmann::ordered_json object;
        object["event"] = "error";
        object["time"] = secondsSinceEpoch();
        object["reason"] = text;
        line(object.dump());
    }
}

}  // namespace erspan_agent
