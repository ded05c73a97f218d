// SPDX-License-Identifier: Apache-2.0
// The statement table: one row per statement with everything about it, its
// verb, form, example, meaning, what `on BOARD` means for it, how its words
// parse and how it runs. The parser's alternatives, the help text and the
// `on` check all read this table; adding a statement is adding a row (and its
// struct in statement.h, its run in the runner).
#ifndef ERSPAN_SIM_TOOL_STATEMENTS_H
#define ERSPAN_SIM_TOOL_STATEMENTS_H

#include <string_view>
#include <vector>

#include "cursor.h"
#include "grammar.h"
#include "statement.h"

namespace erspan_sim {

class Runner;

// What `on BOARD[,BOARD...]` (or `on all`) means for a statement.
enum class BoardRule {
    None,   // refused: the statement is not a board's
    Every,  // the boards named; every board by default
    Main,   // the boards named; the main board by default
    From,   // what the boards named sent or did; any board's by default
};

struct StatementDecl {
    std::string_view verb;     // its first words, e.g. "route add"
    std::string_view form;     // the words after the verb
    std::string_view example;  // a whole line that parses
    std::string_view meaning;
    BoardRule boards;
    bool step;                 // changes the switch (else it only looks)
    Action (*parse)(Cursor& words, ParseContext& context);
    void (*run)(Runner& runner, const Statement& statement);
    bool freeText = false;     // say: `on` is a word of the text
};

const std::vector<StatementDecl>& statementTable();
std::string_view boardRuleText(BoardRule rule);

}  // namespace erspan_sim

#endif
