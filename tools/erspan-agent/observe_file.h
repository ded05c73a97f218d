// The agent's observe ports, in the simulator's own words: a file of
// `observe add` statements (comments and blank lines as in a scenario),
// read by erspan-sim's parser so that both tools speak one grammar, and
// the agent's own mirror sessions and encapsulation words
// (agent_statements.h).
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

struct ObserveFile {
    std::vector<PortObserveCfg> ports{};
    std::map<uint32_t, EncapOptions> encap{};  // by observe index; absent: the defaults
    std::vector<MirrorStmt> mirrors{};          // in file order
    std::vector<std::string> errors{};  // "file:line: ..." each
    bool ok() const { return errors.empty(); }
};

// Every statement must be `observe add`; an observe index may appear once.
ObserveFile parseObserveFile(const std::string& name, std::string_view text);
ObserveFile readObserveFile(const std::string& path);

}  // namespace erspan_agent

#endif
