// SPDX-License-Identifier: Apache-2.0
// board NAME role R ...: declares a board of the chassis, changes its role,
// or changes what the platform answers it.
#include "statement_family.h"

#include <algorithm>

#include "sim/board.h"

namespace erspan_sim {
namespace {

// Declares boards, and changes the role or the platform answers of boards that exist. parse enters
// the role in the parse context, check then judges the roles of the whole chassis as the statement
// leaves them, and run later applies the record to the simulated chassis. Options the line leaves
// out stay empty in the record, so that run can tell "not given" from a value of 0.
struct BoardStmt {
    std::string name{};
    std::optional<sim::Role> role{};  // set: declares the board (or changes its role)
    std::optional<uint32_t> dynAlloc{};
    std::optional<uint32_t> capacity{};
    std::optional<uint32_t> capacityCode{};
    std::optional<uint32_t> aib1Flag{};
    size_t roleWord = Expected::kNoWord;  // for a refusal to name its column
};

Action parse(Cursor& c, ParseContext& ctx)
{
    BoardStmt b;
    b.name = std::string(c.word("board name"));
    // `on all` and the comma-separated list after `on` use these spellings, so a board with such a
    // name could not be picked out there.
    if (b.name == "all" || b.name.find(',') != std::string::npos) {
        c.unexpected("a board name other than \"all\", without commas");
    }
    while (!c.atEnd()) {
        if (c.accept("role")) {
            // The position is taken before the word is read, so that a refusal from check points
            // at the role itself and not at the word after it.
            b.roleWord = c.at();
            const std::string_view role = c.word("role");
            b.role = sim::roleFromName(role);
            if (!b.role) {
                c.unexpected("role " + sim::kRoleNames.choices());
            }
        } else if (c.accept("dyn-alloc")) {
            b.dynAlloc = c.u32("dyn-alloc answer");
        } else if (c.accept("capacity")) {
            b.capacity = c.u32("capacity");
        } else if (c.accept("capacity-code")) {
            b.capacityCode = c.u32("capacity answer code");
        } else if (c.accept("aib1-flag")) {
            b.aib1Flag = c.u32("aib1 flag");
        } else {
            c.unexpected("role, dyn-alloc, capacity, capacity-code or aib1-flag");
        }
    }
    // Tested after the options and before declare, so a refused line leaves no new role in the
    // context.
    if (ctx.failed.count(b.name) != 0) {
        c.unexpected("a board name other than \"" + b.name + "\", the main board that failed");
    }
    // A known board may leave out its role, as in `board lpu1 capacity 0`. A new one may not,
    // because run needs the role to create it.
    if (!b.role && !ctx.declared(b.name)) {
        c.unexpected("role R for the new board \"" + b.name + "\"");
    }
    // Entered during the parse, so that check and the statements further down see the board
    // without anything having run.
    if (b.role) {
        ctx.declare(b.name, *b.role);
    }
    return b;
}

// One main board, always; and no role changes under observe ports, whose
// binding a board keeps by its role.
void check(const Statement& s, ParseContext& ctx)
{
    // ctx.roles already holds what this statement declared. Stays kNoWord when the line gave no
    // role.
    const size_t roleWord = s.action.as<BoardStmt>().roleWord;
    std::vector<std::string> mains;
    for (const auto& [name, role] : ctx.roles) {
        if (role == sim::Role::Main) {
            mains.push_back(name);
        }
    }
    // Reached when the sole main board is given another role, as in `board main role lpu`.
    if (mains.empty()) {
        throw Refused{
            "a main board: this leaves the chassis without one (a switchover makes "
            "another board the main board)",
            roleWord};
    }
    // Reached when a second board takes the main role while the first still has it. To move the
    // role by hand would pass through one of these two states, so both ways are refused.
    if (mains.size() > 1) {
        throw Refused{"one main board: \"" + mains[0] + "\" is the main board already, \"" +
                          mains[1] + "\" would be a second",
                      roleWord};
    }
    const std::map<uint32_t, uint32_t>& observes = ctx.facts.observes();
    // Besides ending the check early, this makes observes.begin() valid in the message below,
    // which names the lowest observe index and its line.
    if (observes.empty()) {
        return;
    }
    const FileFacts::Roles& before = ctx.facts.rolesBefore();
    for (const auto& [name, role] : ctx.roles) {
        const auto was = std::find_if(before.begin(), before.end(),
                                      [&](const auto& entry) { return entry.first == name; });
        // A board with no earlier entry is new and may be added while observe ports exist. Naming
        // the role a board already has passes too.
        if (was != before.end() && was->second != role) {
            throw Refused{"a board's role changes only before observe ports exist: observe " +
                              num(observes.begin()->first) + " was added at line " +
                              num(observes.begin()->second) + ", and its binding on \"" + name +
                              "\" would be left behind",
                          roleWord};
        }
    }
}

void run(Runner& runner, const Statement& s)
{
    const auto& b = s.action.as<BoardStmt>();
    sim::Board* board = runner.chassis().findBoard(b.name);
    // parse accepted a name without a role just when it was already declared, so a board to be
    // created here has its role and *b.role is set.
    if (board == nullptr) {
        board = &runner.chassis().addBoard(b.name, *b.role);
    } else if (b.role) {
        board->setRole(*b.role);
    }
    sim::RoleAnswers& a = board->answers();
    // value_or falls back to the present answer, so `board lpu1 capacity 0` changes the capacity
    // and keeps the other three.
    a.needDynAllocRes = b.dynAlloc.value_or(a.needDynAllocRes);
    a.capacityValue = b.capacity.value_or(a.capacityValue);
    a.capacityCode = b.capacityCode.value_or(a.capacityCode);
    a.aib1Flag = b.aib1Flag.value_or(a.aib1Flag);
}

}  // namespace

const StatementFamily& statementFamily_board()
{
    // The roles the form lists come from their table.
    static const std::string kForm = "NAME role " + sim::kRoleNames.alternatives() +
                                     " [dyn-alloc N] [capacity N] [capacity-code C] "
                                     "[aib1-flag N]";
    // The row's form is a string_view into kForm, so kForm is static as well and built first; the
    // views copied into the statement table would otherwise outlive their text.
    static const StatementFamily kFamily{
        kChassisSection + 10,
        {
            {"board", kForm, "board lpu1 role lpu",
             "Declares a board (\"main\" exists from the start) or changes its answers: dyn-alloc is\n"
             "the dynamic-allocation answer, capacity the value of capacity item 0 (1 by default: aib1\n"
             "takes part), capacity-code its result code, aib1-flag the aib1 allocation flag.",
             BoardRule::None, true, parse, run, false, check},
        }};
    return kFamily;
}

}  // namespace erspan_sim
