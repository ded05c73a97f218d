// SPDX-License-Identifier: Apache-2.0
// The control socket's protocol, shared by erspan-agent and erspanctl: the
// commands (their words, arguments, who may run them, their help) and the
// shape of a request and an answer.
//
// A request is one line of text, the command's words, at most
// kMaxRequestBytes; the answer is one JSON document (schema
// docs/erspan-agent.schema.json): {"schema": 1, "status": "done" |
// "refused" | "error", "reason": ..., "command": ..., then the command's
// own fields}. The connection closes after the answer.
#ifndef ERSPAN_AGENT_CONTROL_PROTOCOL_H
#define ERSPAN_AGENT_CONTROL_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace erspan_agent {

inline constexpr int kAgentSchemaVersion = 1;
inline constexpr size_t kMaxRequestBytes = 4096;
inline constexpr const char* kDefaultSocket = "/run/erspan-agent.sock";

enum class Need : uint8_t { Read, Change };

enum class CommandId : uint8_t {
    ObserveAdd,
    ObserveChange,
    ObserveDel,
    MirrorAdd,
    MirrorDel,
    ShowObserve,
    ShowRecords,
    ShowAibs,
    ShowSessions,
    ShowCounters,
    Explain,
    RouteGet,
    Reload,
    Shutdown,
};

struct CommandRow {
    CommandId id;
    const char* words;  // "show observe"
    const char* args;   // "[OB]"
    Need need;
    const char* help;
};

const std::vector<CommandRow>& commandTable();

// The command whose words begin the request (the longest match), and how
// many words they are; nullptr when none does.
const CommandRow* matchCommand(const std::vector<std::string>& words, size_t& matched);

// Words separated by blanks.
std::vector<std::string> splitWords(const std::string& text);

}  // namespace erspan_agent

#endif
