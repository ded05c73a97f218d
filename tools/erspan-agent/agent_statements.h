// SPDX-License-Identifier: Apache-2.0
// The agent's own words in its file, beside erspan-sim's `observe add`:
//
//   mirror add IF observe OB [rx|tx|both]   frames of IF copied to OB (both by default)
//   mirror del IF                           no longer
//   observe add|change ... [ttl N] [dscp N] the copies' outer IP header (64 and 0 by
//                                           default); the library never sees them
//
// The words are taken off a line before the scenario parser reads it, so
// every line keeps its number in what both report.
#ifndef ERSPAN_AGENT_AGENT_STATEMENTS_H
#define ERSPAN_AGENT_AGENT_STATEMENTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace erspan_agent {

enum class MirrorOp : uint8_t { Add, Del };

struct MirrorStmt {
    MirrorOp op = MirrorOp::Add;
    std::string ifName{};
    uint32_t obIndex = 0;
    uint32_t dirs = 0;     // ERSPAN_DP_RX | ERSPAN_DP_TX
    std::string origin{};  // "file:line"
};

struct EncapOptions {
    uint8_t ttl = 64;
    uint8_t dscp = 0;
    bool operator==(const EncapOptions&) const = default;
};

// One line of the file, seen by the agent first.
struct AgentLine {
    std::optional<MirrorStmt> mirror{};   // a mirror statement: nothing left for the parser
    std::optional<EncapOptions> encap{};  // an observe line's own words, taken off
    std::string rest{};                   // what the scenario parser reads
    std::string error{};                  // "expected ..." when the agent's words are wrong
};

AgentLine readAgentLine(std::string_view line);

std::string dirsName(uint32_t dirs);  // "rx", "tx", "both"

}  // namespace erspan_agent

#endif
