// SPDX-License-Identifier: Apache-2.0
// What every `expect` statement shares: the fields it checks, written as
// text the way found values are written; the comparing, counted and told
// with the words a failure says; the count and match tails of the
// statements that count messages, reports or calls; the observe key.
// Each expect family (statements/expect_*.cpp) parses its own subject and
// reads its own found values, then hands both to compare.
#ifndef ERSPAN_SIM_TOOL_EXPECTATION_H
#define ERSPAN_SIM_TOOL_EXPECTATION_H

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cursor.h"
#include "fields.h"
#include "runner.h"
#include "statement.h"

namespace erspan_sim {

// One field of an expectation: found values are written as text the same
// way as wanted ones (decimal numbers, addresses and MACs in their usual
// forms), so that comparing is comparing text.
struct FieldCheck {
    std::string field{};
    std::string want{};
    bool atLeast = false;  // counts: at least want
};

// A condition on the messages counted: the field of each message has the value.
struct Match {
    std::string field{};
    std::string want{};
};

// ---- Parsing ----

// OB [vr N]: the key of an observe port.
MirrorKey observeKey(Cursor& c);
// "a, b, c": the names of the fields, for what a statement could take.
std::string fieldNames(const std::vector<FieldDecl>& fields);
// FIELD VALUE pairs to the end, each wanted value written as found ones
// are; a `stop` word ends them early. also: what else could come there.
void fieldChecks(Cursor& c, const std::vector<FieldDecl>& fields, const std::string& also,
                 std::vector<FieldCheck>& checks);
void fieldMatches(Cursor& c, const std::vector<FieldDecl>& fields, const std::string& also,
                  std::vector<Match>& matches, std::initializer_list<std::string_view> stop);
// `absent`, or fields of a thing a board may not store at all.
void presentOrFields(Cursor& c, Thing thing, std::vector<FieldCheck>& checks);
// What is counted: none, exactly zero; count N; else at least one. Then,
// where allowAll, `all` (answered) and the end of the statement.
bool countTail(Cursor& c, std::vector<FieldCheck>& checks, bool none, bool allowAll = false);

// ---- Comparing ----

// Each check against the found values: counted, told, a failure when the
// text differs ("SUBJECT FIELD VALUE" is what was expected).
void compare(Runner& runner, const Origin& origin, const std::string& subject,
             const std::vector<FieldCheck>& checks, const Values& found);

// The same on each board the statement means, as "SUBJECT on BOARD";
// read(board) gives the found values.
template <class Read>
void compareOnEach(Runner& runner, const Statement& s, const std::string& subject,
                   const std::vector<FieldCheck>& checks, Read read)
{
    for (sim::Board* b : runner.targets(s)) {
        compare(runner, s.origin, subject + " on " + b->name(), checks, read(*b));
    }
}

// Whether the values carry every field named with its value.
bool matchesAll(const Values& values, const std::vector<Match>& matches);
// " FIELD VALUE..." of the matches, as the subject names them.
std::string matchText(const std::vector<Match>& matches);
// " on a,b" of those boards; empty when any board counts.
std::string fromText(const std::vector<std::string>& from);

}  // namespace erspan_sim

#endif
