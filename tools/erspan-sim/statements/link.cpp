// SPDX-License-Identifier: Apache-2.0
// port P up|down (and its other name, link): the link state of an out port.
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

// Sets the link state of a port on each targeted board. port and link are two names for one
// statement: both table entries share parse and run, so a change to either function affects both.
struct LinkStmt {
    uint32_t port = 0;
    bool up = true;
};

Action parse(Cursor& c, ParseContext&)
{
    LinkStmt p;
    p.port = c.u32("port");
    const std::string_view state = c.word("up or down");
    // The word is checked before it becomes a bool, since the comparison below would turn a
    // misspelt state into down.
    if (state != "up" && state != "down") {
        c.unexpectedWord("up or down");
    }
    p.up = state == "up";
    c.end();
    return p;
}

void run(Runner& runner, const Statement& s)
{
    const auto& link = s.action.as<LinkStmt>();
    for (sim::Board* b : runner.targets(s)) {
        b->l3().setLink(link.port, link.up);
    }
}

}  // namespace

const StatementFamily& statementFamily_link()
{
    static const StatementFamily kFamily{
        kChassisSection + 30,
        {
            {"port", "P up|down", "port 3 up", "Link state of an out port.", BoardRule::Every, true,
             parse, run},
            {"link", "P up|down", "link 3 down", "The same as port P up|down.", BoardRule::Every,
             true, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
