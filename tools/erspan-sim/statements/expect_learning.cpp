// SPDX-License-Identifier: Apache-2.0
// expect learning / expect no learning [FIELD VALUE...] [count N]: the
// hand-offs to neighbour learning in the last step (ARP-miss data saved,
// ND miss triggered).
#include "statements/expect_learning.h"

#include "statement_family.h"

#include "expectation.h"

namespace erspan_sim {
namespace {

// Counts the hand-offs to neighbour learning in the last step and compares the count with the
// expected one. parseLearning splits the operands into matches, which choose the calls to count,
// and checks, which judge the count. run walks the journal from the step's mark, lets handOff turn
// a call into named values, and counts it if it passes both the board filter and the matches. The
// names in this table have to agree with those handOff writes.
const std::vector<FieldDecl> kLearningFields = {
    {"family", ValueKind::Word, "arp or nd"},
    {"ob", ValueKind::Number, "observe index (ARP hand-offs)"},
    {"if", ValueKind::Number, "L3 interface"},
    {"ip", ValueKind::Address, "neighbour address"},
    {"vr", ValueKind::Number, "VR id"},
    {"vrf", ValueKind::Number, "VRF index"},
};

struct ExpectLearningStmt {
    std::vector<Match> matches{};  // what the counted hand-offs carry
    std::vector<FieldCheck> checks{};
};

ExpectLearningStmt parseLearning(Cursor& c, bool none)
{
    ExpectLearningStmt e;
    // count is passed separately because it is not a field of a hand-off; countTail deals with it
    // next.
    fieldMatches(c, kLearningFields, "count N, ", e.matches, {"count"});
    countTail(c, e.checks, none);
    return e;
}

// A hand-off to neighbour learning, from the call that made it.
std::optional<Values> handOff(const sim::Call& c)
{
    // A call marked as faulted is not counted, even when its name fits.
    if (c.kind != sim::CallKind::Service || c.faulted) {
        return std::nullopt;
    }
    // An out_of_range thrown while a call is decoded is swallowed, so that call falls through to
    // nullopt and stays uncounted instead of ending the run.
    try {
        if (c.name == "MIRR_L3_SaveArpMissData") {
            const ArpEntry e = c.inAs<ArpEntry>();
            // A call recorded without values is given ob 0, so a match on ob 0 also finds such
            // calls.
            const uint64_t ob = c.values.empty() ? 0 : c.values[0];
            return Values{{"family", "arp"},      {"ob", num(ob)},
                          {"if", num(e.ifIndex)}, {"ip", sim::formatIpv4(e.ipAddr[0])},
                          {"vr", num(e.vrId)},    {"vrf", num(e.vrfIndex)}};
        }
        if (c.name == "MIRR_L3_TriggerNdMiss") {
            const NdMissData d = c.inAs<NdMissData>();
            return Values{{"family", "nd"},
                          {"if", num(d.ifIndex)},
                          {"ip", sim::formatIpv6Key(d.ipAddr)},
                          {"vr", num(d.vrId)},
                          {"vrf", num(d.vrfIndex)}};
        }
    } catch (const std::out_of_range&) {
    }
    return std::nullopt;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectLearningStmt>();
    const std::vector<std::string> from = runner.fromBoards(s);
    uint64_t n = 0;
    for (const sim::Call& c : runner.chassis().journal().since(runner.stepCalls())) {
        const std::optional<Values> v = handOff(c);
        if (v && fromOneOf(from, c.board) && matchesAll(*v, e.matches)) {
            ++n;
        }
    }
    compare(runner, s.origin,
            "hand-offs to neighbour learning" + matchText(e.matches) + fromText(from) +
                " in the last step",
            e.checks, {{"count", num(n)}});
}

}  // namespace

// The table is a namespace-scope object, so another file must not read it during its own static
// initialisation, when it may not be built yet.
const std::vector<FieldDecl>& learningFields()
{
    return kLearningFields;
}

const StatementFamily& statementFamily_expect_learning()
{
    static const StatementFamily kFamily{
        kExpectSection + 100,
        {
            {"expect learning", "[family arp|nd] [ob N] [if N] [ip ADDR] [vr N] [vrf N] [count N]",
             "expect learning ip 10.2.0.1 count 1",
             "Hand-offs to neighbour learning in the last step (ARP-miss data saved, ND miss\n"
             "triggered) carrying the fields named: at least one, or exactly N.",
             BoardRule::From, false,
             [](Cursor& c, ParseContext&) -> Action { return parseLearning(c, false); }, run},
            {"expect no learning", "[FIELD VALUE...]", "expect no learning",
             "No such hand-off to neighbour learning.", BoardRule::From, false,
             [](Cursor& c, ParseContext&) -> Action { return parseLearning(c, true); }, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
