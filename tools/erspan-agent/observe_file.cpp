// SPDX-License-Identifier: Apache-2.0
// Reading the observe-port file through the scenario parser.
#include "observe_file.h"

#include <sys/stat.h>

#include <set>
#include <variant>

#include "parser.h"
#include "source.h"
#include "statements/observe.h"

namespace erspan_agent {
namespace {

// Gives the same "file:line: text" start that split() writes by hand, so errors from both passes
// read alike.
std::string where(const erspan_sim::Origin& origin)
{
    return origin.file + ":" + std::to_string(origin.line) + ": " + origin.text;
}

// The agent's words taken off every line, the rest for the scenario parser
// with every line where it was.
struct Split {
    // Has as many lines as the input. A line that was wholly the agent's own still leaves its
    // newline, so the parser's line numbers stay those of the file.
    std::string forParser;
    // Keyed by line number, counted from 1, because the observe index is not known until the
    // scenario parser has read the line.
    std::map<uint32_t, EncapOptions> encapByLine;
    std::vector<MirrorStmt> mirrors;
    std::vector<std::string> errors;
};

// Goes through the text once, line by line. Errors are collected and the walk goes on, so that one
// pass finds them all.
Split split(const std::string& name, std::string_view text)
{
    Split out;
    uint32_t lineNo = 0;
    // The bound is <= so that empty text still gives one line. For "a\n" the passes start at 0 and
    // 2, the second being an empty last line, and at = 3 ends the loop.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(at, end - at);
        ++lineNo;
        AgentLine seen = readAgentLine(line);
        // The reason follows a newline and two spaces; parseControlStatement() looks for exactly
        // that mark to cut the reason out.
        if (!seen.error.empty()) {
            out.errors.push_back(name + ":" + std::to_string(lineNo) + ": " + std::string(line) +
                                 "\n  " + seen.error);
        } else if (seen.mirror) {
            // Kept with the session because applyFile() may refuse it much later and then names
            // the line by this.
            seen.mirror->origin = name + ":" + std::to_string(lineNo);
            out.mirrors.push_back(*seen.mirror);
        }
        if (seen.encap) {
            out.encapByLine[lineNo] = *seen.encap;
        }
        out.forParser += seen.rest;
        // The last line gets no newline unless the text had one, so none is added that was not
        // there.
        if (end < text.size()) {
            out.forParser += '\n';
        }
        at = end + 1;
    }
    return out;
}

// A port given without a usable dip has neither type and is refused by both callers.
bool addressFamilyKnown(const PortObserveCfg& cfg)
{
    return cfg.ipType == ERSPAN_IP_TYPE_V4 || cfg.ipType == ERSPAN_IP_TYPE_V6;
}

}  // namespace

// Replays the statements in file order. Add eth1 to 1, then add eth1 to 2 leaves eth1 on 2; a
// `mirror del` after them leaves nothing for eth1. A del for an interface with no session has no
// effect here.
std::map<std::string, MirrorStmt> ObserveFile::finalMirrors() const
{
    std::map<std::string, MirrorStmt> out;
    for (const MirrorStmt& m : mirrors) {
        if (m.op == MirrorOp::Del) {
            out.erase(m.ifName);
        } else {
            out[m.ifName] = m;
        }
    }
    return out;
}

ObserveFile parseObserveFile(const std::string& name, std::string_view text)
{
    ObserveFile file;
    Split parts = split(name, text);
    file.errors = std::move(parts.errors);
    file.mirrors = std::move(parts.mirrors);
    // Only observe ports belong here: anything else is refused below, with that reason.
    erspan_sim::ParseResult parsed =
        erspan_sim::parseScenario(name, parts.forParser, erspan_sim::Contradictions::Ignored);
    // Errors are grouped by pass, the agent's words first, then the parser's, then the checks
    // below, so they need not come in line order.
    for (const erspan_sim::ParseError& e : parsed.errors) {
        file.errors.push_back(e.message());
    }
    std::set<uint32_t> seen;
    for (const erspan_sim::Statement& s : parsed.scenario.statements) {
        const auto* observe = s.action.get_if<erspan_sim::ObserveStmt>();
        if (observe == nullptr || observe->op != erspan_sim::ObserveOp::Add || s.on.named) {
            // Three things are refused together: a statement that is no observe, an observe other
            // than add, and one addressed to a named board.
            file.errors.push_back(where(s.origin) +
                                  "\n  expected observe add or mirror (the agent's file holds "
                                  "observe ports and mirror sessions only, on its one board)");
            continue;
        }
        // The first use of an index is kept and each later one is an error. This lets encap and
        // applyFile() use the index as a key.
        if (!seen.insert(observe->cfg.obIndex).second) {
            file.errors.push_back(where(s.origin) +
                                  "\n  expected an observe index not used before");
            continue;
        }
        if (!addressFamilyKnown(observe->cfg)) {
            file.errors.push_back(where(s.origin) +
                                  "\n  expected dip with an IPv4 or IPv6 address");
            continue;
        }
        file.ports.push_back(observe->cfg);
        // Ties the encapsulation words back to their port through the line both stood on, which
        // works only because split() keeps every line in its place.
        if (const auto encap = parts.encapByLine.find(s.origin.line);
            encap != parts.encapByLine.end()) {
            file.encap[observe->cfg.obIndex] = encap->second;
        }
    }
    return file;
}

ObserveFile readObserveFile(const std::string& path)
{
    struct stat st {};
    // The size is meaningful for regular files only; a pipe also reports 0 and has to be read to
    // know what it holds.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        return ObserveFile{};  // no ports yet: they come through the control socket
    }
    // Refuses a big regular file before reading any of it. The limit is 4 << 20 = 4194304 bytes,
    // and shifting it back by 20 prints 4 MiB.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) > kMaxObserveFileBytes) {
        ObserveFile file;
        file.errors.push_back(path + ": larger than " + std::to_string(kMaxObserveFileBytes >> 20) +
                              " MiB: not an observe-port file");
        return file;
    }
    std::string text;
    std::string error;
    if (!erspan_sim::readScenarioFile(path, text, error)) {
        ObserveFile file;
        file.errors.push_back(path + ": " + error);
        return file;
    }
    // Checked again on what was read: a pipe has no size to ask for beforehand, and a file can
    // grow after the stat.
    if (text.size() > kMaxObserveFileBytes) {
        ObserveFile file;
        file.errors.push_back(path + ": larger than " + std::to_string(kMaxObserveFileBytes >> 20) +
                              " MiB: not an observe-port file");
        return file;
    }
    return parseObserveFile(path, text);
}

// Sends one line through the same split() and parser as the file. out may be partly filled when
// this returns false, so use it only on true.
bool parseControlStatement(std::string_view text, ControlStatement& out, std::string& error)
{
    // Even a trailing newline is refused, so the caller has to pass the line without it.
    if (text.find('\n') != std::string_view::npos) {
        error = "expected one statement";
        return false;
    }
    Split parts = split("request", text);
    if (!parts.errors.empty()) {
        // Keeps the reason alone: of "request:1: foo\n  expected ..." the peer gets "expected
        // ...". The 3 skips the newline and two spaces, which split() puts in every error.
        error = parts.errors.front().substr(parts.errors.front().find("\n  ") + 3);
        return false;
    }
    // A mirror statement is complete after split(), so the scenario parser is not run for it.
    if (!parts.mirrors.empty()) {
        out.op = ControlOp::Mirror;
        out.mirror = parts.mirrors.front();
        // "request:1" names no file the peer could look in.
        out.mirror.origin.clear();
        return true;
    }
    erspan_sim::ParseResult parsed = erspan_sim::parseScenario("request", parts.forParser);
    if (!parsed.errors.empty()) {
        const std::string message = parsed.errors.front().message();
        const size_t reason = message.find("\n  ");
        // A parser message without the mark is passed on whole.
        error = reason == std::string::npos ? message : message.substr(reason + 3);
        return false;
    }
    // Empty text or a lone comment gives no statement, leaves observe null and ends in the error
    // below.
    const auto* observe =
        parsed.scenario.statements.size() == 1
            ? parsed.scenario.statements.front().action.get_if<erspan_sim::ObserveStmt>()
            : nullptr;
    if (observe == nullptr || parsed.scenario.statements.front().on.named) {
        error = "expected observe add|change|del or mirror add|del";
        return false;
    }
    out.cfg = observe->cfg;
    // The request is a single line, so its encapsulation words can only be under 1.
    if (const auto encap = parts.encapByLine.find(1); encap != parts.encapByLine.end()) {
        out.encap = encap->second;
    }
    switch (observe->op) {
        case erspan_sim::ObserveOp::Add:
            out.op = ControlOp::ObserveAdd;
            break;
        case erspan_sim::ObserveOp::Change:
            out.op = ControlOp::ObserveChange;
            break;
        case erspan_sim::ObserveOp::Del:
            out.op = ControlOp::ObserveDel;
            // Leaves before the address check: a del names its port by key and needs no dip.
            return true;
    }
    if (!addressFamilyKnown(out.cfg)) {
        error = "expected dip with an IPv4 or IPv6 address";
        return false;
    }
    return true;
}

}  // namespace erspan_agent
