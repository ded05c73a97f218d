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
// Each family's check (StatementDecl::check, in its file) says what its
// statements may not contradict; here is what they share: the facts the file
// has declared so far. The boards a statement means are those declared when
// it is read, as the run will find them.
#ifndef ERSPAN_SIM_TOOL_CONSISTENCY_H
#define ERSPAN_SIM_TOOL_CONSISTENCY_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cursor.h"
#include "statement.h"

namespace erspan_sim {

struct ParseContext;

// A statement refused for what it contradicts: the reason, said as is.
struct Refused {
    std::string why{};
    // The word it is about (the line's error then names its column), as
    // Cursor::at() counts the statement's words; kNoWord: the statement.
    size_t word = Expected::kNoWord;
};

// The boards a statement means, by its row's rule and its `on`, among those
// declared so far.
std::vector<std::string> boardsMeant(const Statement& s, const ParseContext& ctx);

// What the file has declared so far, as the statements' checks read and
// record it.
class FileFacts {
public:
    using Roles = std::vector<std::pair<std::string, sim::Role>>;
    // vr, vrf and the prefix as text: a route as the file names it.
    using RouteKey = std::tuple<uint32_t, uint32_t, std::string>;

    // Before each statement is parsed: the roles it may change.
    void beginStatement(const Roles& roles) { rolesBefore_ = roles; }
    // The boards' roles before the statement (ParseContext::roles: after it).
    const Roles& rolesBefore() const { return rolesBefore_; }

    // Observe indices in use, each with the line that added it.
    const std::map<uint32_t, uint32_t>& observes() const { return observes_; }
    void addObserve(uint32_t obIndex, uint32_t line) { observes_[obIndex] = line; }
    void removeObserve(uint32_t obIndex) { observes_.erase(obIndex); }

    void declareInterface(const std::string& board, uint32_t ifIndex);
    // Throws Refused: `user` ("the route") names an interface the board has
    // not declared, in the statement's word `word`.
    void requireInterface(const std::string& board, uint32_t ifIndex, const char* user,
                          size_t word) const;

    // The line that added the route to the board, if it is there.
    std::optional<uint32_t> routeLine(const std::string& board, const RouteKey& key) const;
    void setRoute(const std::string& board, const RouteKey& key, uint32_t line);
    void removeRoute(const std::string& board, const RouteKey& key);

    // A board that left the chassis: what was declared on it goes with it.
    void forgetBoard(const std::string& board);

private:
    Roles rolesBefore_{};
    std::map<uint32_t, uint32_t> observes_{};  // observe index -> the line that added it
    std::map<std::string, std::set<uint32_t>> interfaces_{};
    std::map<std::string, std::map<RouteKey, uint32_t>> routes_{};  // -> the line
};

}  // namespace erspan_sim

#endif
