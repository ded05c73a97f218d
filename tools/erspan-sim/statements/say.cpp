// SPDX-License-Identifier: Apache-2.0
// say TEXT: a line of the story, every word of it (`on` included) as written.
#include "statements/say.h"

#include "statement_family.h"

namespace erspan_sim {
namespace {

Action parse(Cursor& c, ParseContext&)
{
    SayStmt s;
    while (!c.atEnd()) {
        s.text += (s.text.empty() ? "" : " ") + std::string(c.word("text"));
    }
    s.text = escapeText(s.text);  // told as written, never as control bytes
    return s;
}

void run(Runner& runner, const Statement& s)
{
    runner.printer().say(s.action.as<SayStmt>().text);
}

}  // namespace

const StatementFamily& statementFamily_say()
{
    static const StatementFamily kFamily{
        kTellingSection + 10,
        {
            {"say", "TEXT", "say \"a port goes down\"", "Prints a line of the story.",
             BoardRule::None, false, parse, run, true},
        }};
    return kFamily;
}

}  // namespace erspan_sim
