// SPDX-License-Identifier: Apache-2.0
// The statement table: one row per statement with everything about it, its
// verb, form, example, meaning, what `on BOARD` means for it, how its words
// parse, what it may not contradict and how it runs. The parser's
// alternatives, the help text and the `on` check all read this table.
//
// The rows come from the statement families: one file per family under
// statements/, holding its record, its rows, its parse, its check and its
// run (statement_family.h). Adding a statement is adding such a file; the
// build finds it.
#ifndef ERSPAN_SIM_TOOL_STATEMENT_TABLE_H
#define ERSPAN_SIM_TOOL_STATEMENT_TABLE_H

#include <cstdint>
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
    bool step;  // changes the switch (else it only looks)
    Action (*parse)(Cursor& words, ParseContext& context);
    void (*run)(Runner& runner, const Statement& statement);
    bool freeText = false;  // say: `on` is a word of the text
    // What the statement may not contradict in what the file said before
    // (throws Refused); run after the parse, for files read as scenarios.
    void (*check)(const Statement& statement, ParseContext& context) = nullptr;
};

// Where a family's statements come in the table (and so in the help): its
// section, then its place there.
enum StatementSection : uint32_t {
    kChassisSection = 1000,       // the boards and their L3 tables
    kChassisFaultSection = 2000,  // faults of the chassis
    kMirrorCoreSection = 3000,    // what the mirror core does
    kTellingSection = 4000,       // say, explain, show
    kExpectSection = 5000,        // expectations
};

struct StatementFamily {
    uint32_t place = 0;  // a section plus the family's place in it
    std::vector<StatementDecl> rows{};
};

const std::vector<StatementDecl>& statementTable();
std::string_view boardRuleText(BoardRule rule);

// Every family the build found (generated from the files under statements/).
std::vector<const StatementFamily*> statementFamilies();

}  // namespace erspan_sim

#endif
