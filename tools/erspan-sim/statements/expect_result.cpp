// SPDX-License-Identifier: Apache-2.0
// expect result ENTRY CODE: what the last call of an entry point in the
// last step returned.
#include "statement_family.h"

#include <algorithm>

#include "expectation.h"

namespace erspan_sim {
namespace {

// The entry points the mirror core calls, the names `expect result` takes.
const std::vector<std::string_view>& calledEntryPoints()
{
    // parse refuses a name that is not listed here with its full prefix, so a new entry point has
    // to be added before a statement can name it.
    static const std::vector<std::string_view> kNames = {
        "ERSPAN_AddArp",       "ERSPAN_DelArp",         "ERSPAN_AddAib",
        "ERSPAN_DelAib",       "ERSPAN_GetRouteInfo",   "ERSPAN_ProcTimerEvent",
        "ERSPAN_ProcTimerMsg", "ERSPAN_WriteMirrorArp", "ERSPAN_AddAibRes",
        "ERSPAN_DelAibRes"};
    return kNames;
}

struct ExpectResultStmt {
    std::string entry{};  // ERSPAN_...
    std::vector<FieldCheck> checks{};
};

Action parse(Cursor& c, ParseContext&)
{
    ExpectResultStmt e;
    const std::string name(c.word("entry point, e.g. ERSPAN_AddAib"));
    // rfind from position 0 tests only the start of the name: AddAib becomes ERSPAN_AddAib, while
    // ERSPAN_AddAib stays as it is.
    e.entry = name.rfind("ERSPAN_", 0) == 0 ? name : "ERSPAN_" + name;
    const auto& known = calledEntryPoints();
    // An unknown name is refused while parsing; at run time it would match no journal call and
    // look like an entry point that was not called.
    if (std::find(known.begin(), known.end(), e.entry) == known.end()) {
        std::string list;
        for (std::string_view k : known) {
            list += (list.empty() ? "" : ", ") + std::string(k);
        }
        c.unexpected("an entry point the mirror core calls: " + list);
    }
    // The expected code passes through codeText just as the found one does in run, so both are
    // compared in the same text form.
    e.checks.push_back({"result", codeText(c.u64("result code"))});
    c.end();
    return e;
}

void run(Runner& runner, const Statement& s)
{
    const auto& e = s.action.as<ExpectResultStmt>();
    const std::vector<std::string> from = runner.fromBoards(s);
    // This text stays as the found result when no call fits, which keeps a missing call apart from
    // one that returned 0.
    std::string found = "no call";
    for (const sim::Call& c : runner.chassis().journal().since(runner.stepCalls())) {
        if (c.kind == sim::CallKind::Entry && c.name == e.entry && fromOneOf(from, c.board)) {
            // There is no break, so a later match replaces an earlier one: after results 0 and
            // then 2, found holds the text for 2.
            found = codeText(c.result);
        }
    }
    compare(runner, s.origin, e.entry + fromText(from) + " in the last step", e.checks,
            {{"result", found}});
}

}  // namespace

const StatementFamily& statementFamily_expect_result()
{
    static const StatementFamily kFamily{
        kExpectSection + 150,
        {
            {"expect result", "ENTRY CODE", "expect result ERSPAN_AddAib 2",
             "What the last call of an entry point in the last step returned.", BoardRule::From,
             false, parse, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
