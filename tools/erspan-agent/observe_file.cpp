// Reading the observe-port file through the scenario parser.
#include "observe_file.h"

#include <fstream>
#include <set>
#include <sstream>
#include <variant>

#include "parser.h"

namespace erspan_agent {
namespace {

std::string where(const erspan_sim::Origin& origin)
{
    return origin.file + ":" + std::to_string(origin.line) + ": " + origin.text;
}

}  // namespace

ObserveFile parseObserveFile(const std::string& name, std::string_view text)
{
    ObserveFile file;
    // The agent's words first, line by line; the parser reads the rest with
    // every line where it was.
    std::string forParser;
    std::map<uint32_t, EncapOptions> encapByLine;
    uint32_t lineNo = 0;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(at, end - at);
        ++lineNo;
        AgentLine seen = readAgentLine(line);
        const std::string here = name + ":" + std::to_string(lineNo) + ": " + std::string(line);
        if (!seen.error.empty()) {
            file.errors.push_back(here + "\n  " + seen.error);
        } else if (seen.mirror) {
            seen.mirror->origin = name + ":" + std::to_string(lineNo);
            file.mirrors.push_back(*seen.mirror);
        }
        if (seen.encap) {
            encapByLine[lineNo] = *seen.encap;
        }
        forParser += seen.rest;
        if (end < text.size()) {
            forParser += '\n';
        }
        at = end + 1;
    }
    erspan_sim::ParseResult parsed = erspan_sim::parseScenario(name, forParser);
    for (const erspan_sim::ParseError& e : parsed.errors) {
        file.errors.push_back(e.message());
    }
    std::set<uint32_t> seen;
    for (const erspan_sim::Statement& s : parsed.scenario.statements) {
        const auto* observe = std::get_if<erspan_sim::ObserveStmt>(&s.action);
        if (observe == nullptr || observe->op != erspan_sim::ObserveOp::Add || s.on.named) {
            file.errors.push_back(where(s.origin) +
                                  "\n  expected observe add (the agent's file holds observe "
                                  "ports only, on its one board)");
            continue;
        }
        if (!seen.insert(observe->cfg.obIndex).second) {
            file.errors.push_back(where(s.origin) +
                                  "\n  expected an observe index not used before");
            continue;
        }
        if (observe->cfg.ipType != ERSPAN_IP_TYPE_V4 && observe->cfg.ipType != ERSPAN_IP_TYPE_V6) {
            file.errors.push_back(where(s.origin) +
                                  "\n  expected dip with an IPv4 or IPv6 address");
            continue;
        }
        file.ports.push_back(observe->cfg);
        if (const auto encap = encapByLine.find(s.origin.line); encap != encapByLine.end()) {
            file.encap[observe->cfg.obIndex] = encap->second;
        }
    }
    return file;
}

ObserveFile readObserveFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ObserveFile file;
        file.errors.push_back(path + ": cannot read");
        return file;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseObserveFile(path, text.str());
}

}  // namespace erspan_agent
