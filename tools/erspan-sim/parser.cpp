// SPDX-License-Identifier: Apache-2.0
// Scenario text to statements through the statement table.
#include "parser.h"

#include <algorithm>

#include "consistency.h"
#include "cursor.h"
#include "grammar.h"
#include "source.h"
#include "statement_table.h"
#include "statements/observe.h"
#include "text.h"

namespace erspan_sim {
namespace {

// Turns scenario text into statements one line at a time: the line is split into words, rowOf
// picks the table row whose verb they begin with, boardsOf takes off a trailing board clause, and
// the row's own parse reads what is left through a Cursor. Helpers report trouble by throwing, and
// parseScenario catches it per line, so one bad line costs one error and reading goes on. A single
// ParseContext lives through the whole file, which makes the order of lines matter. The two
// single-line parsers at the end skip the table and return false with the expected text instead.
size_t verbLength(std::string_view verb)
{
    return static_cast<size_t>(std::count(verb.begin(), verb.end(), ' ')) + 1;
}

// Compares whole words, so a verb of two words needs both of them present and equal. Words beyond
// the verb don't matter here; they are left for the row's parse.
bool verbMatches(std::string_view verb, const Words& words)
{
    size_t i = 0;
    while (!verb.empty()) {
        const size_t space = verb.find(' ');
        const std::string_view part = verb.substr(0, space);
        if (i >= words.size() || words[i] != part) {
            return false;
        }
        ++i;
        verb = space == std::string_view::npos ? std::string_view() : verb.substr(space + 1);
    }
    return true;
}

// What may follow the words that matched: the next word of every row that
// begins with them.
std::string alternatives(const Words& words, size_t matched)
{
    // Holds each candidate once, in table order, as several rows can share the same next word.
    std::vector<std::string> next;
    for (const StatementDecl& d : statementTable()) {
        std::string_view verb = d.verb;
        bool prefix = true;
        for (size_t i = 0; i < matched && prefix; ++i) {
            const size_t space = verb.find(' ');
            // A row whose verb ends at this word is dropped too, since it has no further word to
            // offer.
            prefix = verb.substr(0, space) == words[i] && space != std::string_view::npos;
            verb = prefix ? verb.substr(space + 1) : verb;
        }
        if (!prefix) {
            continue;
        }
        const std::string word(verb.substr(0, verb.find(' ')));
        if (std::find(next.begin(), next.end(), word) == next.end()) {
            next.push_back(word);
        }
    }
    std::string out;
    for (size_t i = 0; i < next.size(); ++i) {
        // Three candidates a, b and c read "a, b or c"; two read "a or b".
        out += (i == 0 ? "" : (i + 1 == next.size() ? " or " : ", ")) + next[i];
    }
    return out;
}

// The row of the longest verb the words begin with.
const StatementDecl& rowOf(const Words& words)
{
    const StatementDecl* best = nullptr;
    for (const StatementDecl& d : statementTable()) {
        // The comparison is strict, so of two matching verbs with the same number of words the
        // earlier row stays.
        if (verbMatches(d.verb, words) &&
            (best == nullptr || verbLength(d.verb) > verbLength(best->verb))) {
            best = &d;
        }
    }
    if (best != nullptr) {
        return *best;
    }
    // How far the words follow some verb, to say what could come next.
    size_t matched = 0;
    // Stops short of each verb's last word: had that matched too, the loop above would have found
    // the row. So at least one row always has a word left for alternatives() to name.
    for (const StatementDecl& d : statementTable()) {
        size_t n = 0;
        std::string_view verb = d.verb;
        while (n < words.size() && verb.substr(0, verb.find(' ')) == words[n] &&
               verb.find(' ') != std::string_view::npos) {
            verb = verb.substr(verb.find(' ') + 1);
            ++n;
        }
        matched = std::max(matched, n);
    }
    if (matched == 0) {
        throw Expected{"a statement: " + alternatives(words, 0) + " (see --help)"};
    }
    std::string said;
    for (size_t i = 0; i < matched; ++i) {
        said += (i == 0 ? "" : " ") + std::string(words[i]);
    }
    throw Expected{alternatives(words, matched) + " after \"" + said + "\""};
}

// Takes a trailing `on BOARD[,BOARD...]` or `on all` off the words.
BoardChoice boardsOf(Words& words, const StatementDecl& row, const ParseContext& context)
{
    BoardChoice choice;
    // The size test comes first because words.size() - 2 would wrap around on a shorter line. A
    // free-text row keeps its words whole, even when they happen to end in "on" and a name.
    if (row.freeText || words.size() < 2 || words[words.size() - 2] != "on") {
        return choice;
    }
    if (row.boards == BoardRule::None) {
        throw Expected{"end of statement: " + std::string(row.verb) + " " +
                       std::string(boardRuleText(row.boards))};
    }
    std::string_view list = words.back();
    // Cuts the clause off so that the row's parse never sees it. The list is a view of the
    // characters themselves, so it outlives the shortened vector.
    words.resize(words.size() - 2);
    choice.named = true;
    if (list == "all") {
        choice.all = true;
        return choice;
    }
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string name(list.substr(0, comma));
        // Only a lone "all" means every board; "x,all" is refused rather than taken as a board
        // name.
        if (name == "all") {
            throw Expected{"board names, or all alone (on all), not all in a list"};
        }
        if (!context.declared(name)) {
            throw Expected{"a board declared earlier (board NAME role R) or all, not \"" +
                           escapeText(name) + "\""};
        }
        // A repeated board counts once, at its first place: "x,y,x" gives x, y.
        if (std::find(choice.names.begin(), choice.names.end(), name) == choice.names.end()) {
            choice.names.push_back(name);
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    if (choice.names.empty()) {
        throw Expected{"a board name after on"};
    }
    return choice;
}

// The column of a statement's word, or just past the last one when the line
// ended early; 0: the statement as a whole.
uint32_t columnOf(size_t word, const Words& words, std::string_view line)
{
    // The words must be views into this very line for the subtraction to hold. A word at offset 4
    // is at column 5.
    if (word < words.size()) {
        return static_cast<uint32_t>(words[word].data() - line.data()) + 1;
    }
    if (word == words.size() && !words.empty()) {
        // Points where a missing word would start after one blank: a line of just "load" fills
        // columns 1 to 4, and the result is 6.
        return static_cast<uint32_t>(words.back().data() + words.back().size() - line.data()) + 2;
    }
    return 0;
}

}  // namespace

std::string ParseError::reason() const
{
    return refused ? expected : "expected " + expected;
}

std::string ParseError::where() const
{
    return origin.file + ":" + std::to_string(origin.line) +
           (column == 0 ? "" : ":" + std::to_string(column));
}

std::string ParseError::message() const
{
    return where() + ": " + origin.text + "\n  " + reason();
}

ParseResult parseScenario(const std::string& name, std::string_view text,
                          Contradictions contradictions)
{
    ParseResult result;
    // This escaped name is also the file name in every origin below.
    result.scenario.name = escapeText(name);
    ParseContext context;
    // Declared up front, so a scenario can name this board without a board statement of its own.
    context.declare(sim::kMainBoard, sim::Role::Main);
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    Words words;
    uint32_t lineNo = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A final newline opens no extra line: "a\n" is one line, "a\nb" two.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        Origin origin{result.scenario.name, lineNo, {}};
        const size_t first = line.find_first_not_of(" \t");
        const size_t last = line.find_last_not_of(" \t\r");
        const std::string_view trimmed = first == std::string_view::npos
                                             ? std::string_view()
                                             : line.substr(first, last - first + 1);
        origin.text = echoText(trimmed);
        // Tested when a further line begins, so the list can end with one entry more than the
        // limit: the notice that parsing stopped.
        if (result.errors.size() == kMaxParseErrors) {
            result.errors.push_back({std::move(origin), "no more errors: stopped after " +
                                                            std::to_string(kMaxParseErrors)});
            return result;
        }
        try {
            if (line.size() > kMaxLineBytes) {
                throw Expected{"a line of at most " + std::to_string(kMaxLineBytes) + " bytes"};
            }
            if (!splitWords(line, words)) {
                throw Expected{"a closing double quote"};
            }
            // A line without words yields neither statement nor error, but it has been counted.
            if (words.empty()) {
                continue;
            }
            Statement s;
            s.decl = &rowOf(words);
            // Must run before the Cursor is made, since it may shorten the words the Cursor reads.
            s.on = boardsOf(words, *s.decl, context);
            Cursor c(words, verbLength(s.decl->verb));
            // Hands over the roles as they stand before this statement's parse, which receives the
            // same context.
            context.facts.beginStatement(context.roles);
            s.action = s.decl->parse(c, context);
            // Copied, not moved: the check below may still throw, and the handlers need the
            // origin.
            s.origin = origin;
            if (contradictions == Contradictions::Refused && s.decl->check != nullptr) {
                s.decl->check(s, context);
            }
            result.scenario.statements.push_back(std::move(s));
        } catch (const Expected& e) {
            result.errors.push_back(
                {std::move(origin), escapeText(e.what), false, columnOf(e.word, words, line)});
        } catch (const Refused& r) {
            result.errors.push_back(
                {std::move(origin), escapeText(r.why), true, columnOf(r.word, words, line)});
        }
    }
    // Skipped when there are errors, as they already explain why no statement came out. For empty
    // text the line number is 0.
    if (result.scenario.statements.empty() && result.errors.empty()) {
        result.errors.push_back({Origin{result.scenario.name, lineNo, ""},
                                 "at least one statement: the file has none"});
    }
    return result;
}

// A blank line is a failure here, so a caller that allows blank lines has to skip them first. The
// route is to be used only on true: it may already be overwritten when false is returned.
bool parseRouteLine(std::string_view line, RouteStmt& route, std::string& expected)
{
    Words words;
    if (!splitWords(line, words) || words.empty()) {
        expected = words.empty() ? "a route" : "a closing double quote";
        return false;
    }
    route = RouteStmt{};
    Cursor c(words);
    try {
        route = grammar::route(c, true);
        // Zero is also what an absent vr or vrf leaves, so only other values are rejected.
        if (route.vrf.vrId != 0 || route.vrf.vrfIndex != 0) {
            throw Expected{"no vr or vrf in a route file (load routes FILE vr N vrf N sets them)"};
        }
    } catch (const Expected& e) {
        expected = escapeText(e.what);
        return false;
    }
    return true;
}

// The configuration is assigned only once the whole line has parsed; on false it keeps what it
// held.
bool parseObserveAdd(std::string_view line, PortObserveCfg& cfg, std::string& expected)
{
    Words words;
    if (!splitWords(line, words)) {
        expected = "a closing double quote";
        return false;
    }
    if (words.size() < 2 || words[0] != "observe" || words[1] != "add") {
        expected = "observe add OB dip ADDR ...";
        return false;
    }
    Cursor c(words, 2);
    try {
        cfg = grammar::observe(c, ObserveOp::Add).cfg;
    } catch (const Expected& e) {
        expected = escapeText(e.what);
        return false;
    }
    return true;
}

}  // namespace erspan_sim
