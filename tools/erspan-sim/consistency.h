// SPDX-License-Identifier: Apache-2.0
// What a file may not say after what it said before: a statement that
// contradicts an earlier one, or repeats one that may be said once, is an
// input error at parse time (as `ip` or erspan-agent would refuse it), never
// a run that passes while the switch holds something else:
//
//   - a board's role that leaves no main board, or makes a second one;
//   - a role changed after observe ports exist (their binding stays behind);
//   - observe add of an index in use (observe change or del is the way);
//   - route add of a prefix the board has (route replace is the way);
//   - an interface named by a route or a neighbour before it is declared.
//
// The boards a statement means are those declared when it is read, as the
// run will find them.
#ifndef ERSPAN_SIM_TOOL_CONSISTENCY_H
#define ERSPAN_SIM_TOOL_CONSISTENCY_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "grammar.h"
#include "statement.h"

namespace erspan_sim {

// A statement refused for what it contradicts: the reason, said as is.
struct Refused {
    std::string why{};
};

class Consistency {
public:
    // After the statement is parsed; rolesBefore: the boards' roles before
    // it. Throws Refused.
    void check(const Statement& s,
               const std::vector<std::pair<std::string, sim::Role>>& rolesBefore,
               const ParseContext& ctx);

private:
    using RouteKeyText = std::tuple<uint32_t, uint32_t, std::string>;  // vr, vrf, prefix
    std::vector<std::string> boardsOf(const Statement& s, const ParseContext& ctx) const;
    void checkRoles(const std::vector<std::pair<std::string, sim::Role>>& before,
                    const ParseContext& ctx) const;
    void checkInterface(const std::string& board, uint32_t ifIndex, const char* user) const;

    std::map<uint32_t, uint32_t> observes_;  // observe index -> the line that added it
    std::map<std::string, std::set<uint32_t>> interfaces_;
    std::map<std::string, std::map<RouteKeyText, uint32_t>> routes_;  // -> the line
};

}  // namespace erspan_sim

#endif
