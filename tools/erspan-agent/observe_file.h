// SPDX-License-Identifier: Apache-2.0
// The agent's observe ports, in the simulator's own words: a file of
// `observe add` statements (comments and blank lines as in a scenario),
// read by erspan-sim's parser so that both tools speak one grammar, and
// the agent's own mirror sessions and encapsulation words
// (agent_statements.h). The control socket's changes are read the same way.
#ifndef ERSPAN_AGENT_OBSERVE_FILE_H
#define ERSPAN_AGENT_OBSERVE_FILE_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "agent_statements.h"
#include "erspan_records.h"

namespace erspan_agent {

// The biggest file the agent reads (its lines are capped as a scenario's).
inline constexpr size_t kMaxObserveFileBytes = 4u << 20;

struct ObserveFile {
    std::vector<PortObserveCfg> ports{};
    std::map<uint32_t, EncapOptions> encap{};  // by observe index; absent: the defaults
    std::vector<MirrorStmt> mirrors{};         // in file order
    std::vector<std::string> errors{};         // "file:line: ..." each
    bool ok() const { return errors.empty(); }
    // The sessions the file leaves in place, by interface (a later
    // `mirror del` undoes an earlier `mirror add`).
    std::map<std::string, MirrorStmt> finalMirrors() const;
};

// Every statement must be `observe add` or `mirror`; an observe index may
// appear once.
ObserveFile parseObserveFile(const std::string& name, std::string_view text);
// The file read with the same guards as erspan-sim's scenarios (a regular
// file or a pipe, not a directory, size and line caps, the system's reason);
// an empty file holds no ports.
ObserveFile readObserveFile(const std::string& path);

// One change asked on the control socket.
enum class ControlOp : uint8_t { ObserveAdd, ObserveChange, ObserveDel, Mirror };
struct ControlStatement {
    ControlOp op = ControlOp::ObserveAdd;
    PortObserveCfg cfg{};  // ObserveDel: the key only
    EncapOptions encap{};
    MirrorStmt mirror{};
};
// false with the error ("expected ...") when text is not one such statement.
bool parseControlStatement(std::string_view text, ControlStatement& out, std::string& error);

}  // namespace erspan_agent

#endif
