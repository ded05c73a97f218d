// SPDX-License-Identifier: Apache-2.0
// The reference, made from the statement table and the field tables.
#include "help.h"

#include "fields.h"
#include "statement_table.h"
#include "statements/expect_learning.h"

namespace erspan_sim {
namespace {

// Builds the reference text from the statement table and the field tables, so an entry added to
// one of them shows up here with no edit. statementHelp starts with fixed prose on scenarios,
// walks the statement table, then the things with their fields and the learning fields, and ends
// with the glossary. indented puts a prefix before the lines of a longer meaning. The prose and
// the glossary are literals, so they have to be kept in step with the parser and the output by
// hand.
void indented(std::string& text, std::string_view block, const char* indent)
{
    size_t at = 0;
    while (at != std::string_view::npos) {
        const size_t nl = block.find('\n', at);
        text += indent;
        // With no further newline, npos as the length takes the rest of the block. For a block of
        // ab, newline, cd, nl is 2, the first piece is 2 long, at becomes 3 and the second piece
        // runs to the end.
        text += block.substr(at, nl == std::string_view::npos ? nl : nl - at);
        text += "\n";
        // A block that ends in a newline leaves at equal to its size, which substr accepts, so one
        // more line holding just the indent comes out; an empty block gives that line too.
        at = nl == std::string_view::npos ? nl : nl + 1;
    }
}

// The terms the output uses.
const char* const kGlossary =
    "board roles      main: allocates AIBs and stores every record first; smb/cmb: hold\n"
    "                 the main board's AIBs; lpu: line card, binds the announced pairs.\n"
    "table-sync       messages between boards: 2 record added, 3 record deleted, 4 record\n"
    "                 refreshed, 5 AIB pair added, 6 AIB pair deleted, 21 encapsulation head.\n"
    "phase            of a head (table-sync 21): sent twice, 1 in the first send, 0 in the\n"
    "                 second.\n"
    "hdr              the configuration's header parameter, carried in the head.\n"
    "aib2, aib1       the pair of AIB resources an observe port uses; each has an id and a\n"
    "                 64-bit version (aib2-ver, aib1-ver); route info carries the low 32 bits.\n"
    "AIB pair record  the stored aib2/aib1 pair of an observe index (the database's AibRes);\n"
    "                 a binding is the pair a board's forwarding interface bound.\n"
    "origin           what last programmed a port: add (configuration), non-dyn re-add\n"
    "                 (the refresh re-added a port without dynamic resources), dyn re-add\n"
    "                 (re-added through its dynamic resources).\n"
    "refresh          every tick each board resolves every stored record again: unchanged,\n"
    "                 head only (the MAC changed: only the encapsulation head follows), or\n"
    "                 re-programmed (the out info changed: table-sync 4, port removed and\n"
    "                 added again).\n"
    "learning         a neighbour missing for a next hop is handed to the L3 service (ARP-miss\n"
    "                 data saved, ND miss triggered), which learns it for a later refresh.\n"
    "codes            results are written in hex with their name: 0x0 ok, 0x1 failed, 0x2 AIB\n"
    "                 resources short, 0x1001 no record, 0x1101 no neighbour, 0x1102 no VSI,\n"
    "                 0xffffffff unexpected failure.\n";

}  // namespace

std::string statementHelp()
{
    std::string text =
        "SCENARIOS\n"
        "A scenario is a text file, one statement a line; # starts a comment; \"double quotes\"\n"
        "keep words together. Numbers are decimal or 0x hex. `on BOARD[,BOARD...]` or `on all`\n"
        "at the end of a line chooses the boards, as each statement says. The whole file is\n"
        "parsed before anything runs; a line that contradicts or repeats an earlier one (no main\n"
        "board or a second one, a role changed after observe ports exist, observe add of an index\n"
        "in use, route add of a prefix the board has, a prefix with host bits, an interface not\n"
        "declared on the board) is a parse error. Exit status: 0 every expectation met, 1 an\n"
        "expectation not met or a statement that could not be applied, 2 a usage, parse or input error,\n"
        "128 + the signal when SIGINT or SIGTERM interrupted the run (what it told is kept).\n\n"
        "STATEMENTS\n";
    // The order of the table is the order of the help. The form is left out, with its leading
    // space, for a verb that has none.
    for (const StatementDecl& d : statementTable()) {
        text += std::string(d.verb) + (d.form.empty() ? "" : " " + std::string(d.form)) + "\n";
        text += "    " + std::string(d.example) + "\n";
        indented(text, d.meaning, "  ");
        text += "  Boards: " + std::string(boardRuleText(d.boards)) + ".\n\n";
    }
    text +=
        "FIELDS\nshow prints them as name=value, expect takes them as name value, --json as keys.\n\n";
    for (const ThingDecl& t : things()) {
        text += std::string(t.name) + ": " + std::string(t.meaning) + "\n";
        for (const FieldDecl& f : t.fields) {
            text += "  " + std::string(f.name);
            // Pads names to column 14: out, three long, gets 11 spaces. A longer name still gets
            // one, and the size is tested first because 14 minus a larger unsigned size would wrap
            // to a huge count.
            text.append(f.name.size() < 14 ? 14 - f.name.size() : 1, ' ');
            text += std::string(f.meaning) + "\n";
        }
        text += "\n";
    }
    // The learning fields have a table of their own and are not reached through things(), so they
    // need this second loop; its padding must match the one above for the columns to line up.
    text += "hand-off to neighbour learning (expect learning):\n";
    for (const FieldDecl& f : learningFields()) {
        text += "  " + std::string(f.name);
        text.append(f.name.size() < 14 ? 14 - f.name.size() : 1, ' ');
        text += std::string(f.meaning) + "\n";
    }
    text += "\nTERMS\n";
    text += kGlossary;
    return text;
}

}  // namespace erspan_sim
