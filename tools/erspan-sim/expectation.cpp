// SPDX-License-Identifier: Apache-2.0
// The parsing and comparing every expect family shares (expectation.h).
#include "expectation.h"

#include <algorithm>
#include <cstdlib>

namespace erspan_sim {
namespace {

// The wanted value, written as the interpreter writes found ones.
std::string value(Cursor& c, const FieldDecl& field)
{
    const std::string what = std::string(field.name) + " value";
    switch (field.kind) {
        case ValueKind::Number:
            // compare() matches text, so the number is rewritten in decimal: 0x10 and 16 both
            // become "16".
            return std::to_string(c.u64(what));
        case ValueKind::Code: {
            // As show writes it ("0x1001 no record", quoted) or the number alone.
            const std::string_view w = c.peek();
            // The word is only peeked at, so the plain form can still be read by u64. A space can
            // occur only in a quoted word, which marks the form with a description.
            const size_t space = w.find(' ');
            if (space == std::string_view::npos) {
                return codeText(c.u64(what));
            }
            const std::string text(w);
            char* end = nullptr;
            const uint64_t code = std::strtoull(text.c_str(), &end, 0);
            // The number must end exactly at the first space, and codeText must give back the
            // whole text. For "0x1001 no record" parsing stops at offset 6, where the space is; a
            // description that does not belong to the code is refused.
            if (end != text.c_str() + space || codeText(code) != text) {
                c.unexpected(what +
                             " (a number, or a code as show writes it: \"0x1001 no record\")");
            }
            c.word(what);
            return codeText(code);
        }
        case ValueKind::Flag:
            // Flags are compared as numbers, so yes becomes "1" and no becomes "0". Other words go
            // to u64, which keeps a value such as 2 instead of reducing it to a truth value.
            if (c.peek() == "yes" || c.peek() == "no") {
                return c.yesNo(what) ? "1" : "0";
            }
            return std::to_string(c.u64(what));
        case ValueKind::Mac: {
            const sim::Mac m = c.mac(what);
            return sim::formatMac(m.data());
        }
        case ValueKind::Address:
            // A colon decides the address family. Parsing and formatting again gives one spelling,
            // so different ways to write the same address compare equal.
            if (isV6(c.peek())) {
                const sim::Ipv6Net a = c.ipv6(what);
                return sim::formatIpv6(a.data());
            }
            return sim::formatIpv4(c.ipv4(what));
        case ValueKind::Word:
            return std::string(c.word(what));
        case ValueKind::YesNo:
            return c.yesNo(what) ? "yes" : "no";
    }
    return {};
}

// The pointer refers into the caller's vector and is valid only as long as that is; null means no
// such field.
const FieldDecl* fieldNamed(const std::vector<FieldDecl>& fields, std::string_view name)
{
    for (const FieldDecl& f : fields) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

// FIELD VALUE pairs to the end; `stop` words end them early.
template <class Add>
void fieldPairs(Cursor& c, const std::vector<FieldDecl>& fields, const std::string& also, Add add,
                std::initializer_list<std::string_view> stop = {})
{
    while (!c.atEnd()) {
        const std::string_view name = c.peek();
        // A stop word is left unread, so the caller can accept it as the start of its next clause.
        if (std::find(stop.begin(), stop.end(), name) != stop.end()) {
            return;
        }
        const FieldDecl* rule = fieldNamed(fields, name);
        // The error lists what would fit here: the caller's extra words in `also`, then the field
        // names.
        if (rule == nullptr) {
            c.unexpected(also + fieldNames(fields));
        }
        c.word("field");
        add(std::string(name), value(c, *rule));
    }
}

// Why a wanted field has no value: the thing itself is not there.
std::string missing(const Values& found)
{
    // A field that is absent does not count as "no", so each thing is judged only by the state
    // fields it has. The first match in the order present, programmed, bound gives the reason.
    const auto says = [&](const char* field) {
        const std::string* v = find(found, field);
        return v != nullptr && *v == "no";
    };
    if (says("present")) {
        return "none";
    }
    if (says("programmed")) {
        return "not programmed";
    }
    if (says("bound")) {
        return "not bound";
    }
    return find(found, "result") != nullptr ? "no answer (" + *find(found, "result") + ")"
                                            : "no value";
}

}  // namespace

// Without `vr` the id stays 0 from the zeroed key.
MirrorKey observeKey(Cursor& c)
{
    MirrorKey key{};
    key.obIndex = c.u32("observe index");
    if (c.accept("vr")) {
        key.vrId = c.u32("vr id");
    }
    return key;
}

std::string fieldNames(const std::vector<FieldDecl>& fields)
{
    std::string out;
    for (const FieldDecl& f : fields) {
        out += (out.empty() ? "" : ", ") + std::string(f.name);
    }
    return out;
}

void fieldChecks(Cursor& c, const std::vector<FieldDecl>& fields, const std::string& also,
                 std::vector<FieldCheck>& checks)
{
    // No stop words are passed, so the pairs run to the end of the statement or the parse fails.
    fieldPairs(c, fields, also, [&](std::string name, std::string want) {
        checks.push_back({std::move(name), std::move(want)});
    });
}

void fieldMatches(Cursor& c, const std::vector<FieldDecl>& fields, const std::string& also,
                  std::vector<Match>& matches, std::initializer_list<std::string_view> stop)
{
    fieldPairs(
        c, fields, also,
        [&](std::string name, std::string want) {
            matches.push_back({std::move(name), std::move(want)});
        },
        stop);
}

void presentOrFields(Cursor& c, Thing thing, std::vector<FieldCheck>& checks)
{
    if (c.accept("absent")) {
        checks.push_back({"present", "no"});
        c.end();
        return;
    }
    // Presence is checked first even when no field follows, so a bare statement still expects the
    // thing to exist.
    checks.push_back({"present", "yes"});
    fieldChecks(c, thingDecl(thing).fields, "absent, ", checks);
}

// With `none` the count is fixed at 0 and no `count` word is accepted. `all` comes after the
// count, is accepted only where the caller allows it, and is handed back as the result.
bool countTail(Cursor& c, std::vector<FieldCheck>& checks, bool none, bool allowAll)
{
    if (none) {
        checks.push_back({"count", "0"});
    } else if (c.accept("count")) {
        checks.push_back({"count", std::to_string(c.u64("count"))});
    } else {
        // The third member is atLeast: without a stated count, one or more will do.
        checks.push_back({"count", "1", true});
    }
    const bool all = allowAll && c.accept("all");
    c.end();
    return all;
}

void compare(Runner& runner, const Origin& origin, const std::string& subject,
             const std::vector<FieldCheck>& checks, const Values& found)
{
    // Each check is reported by itself, so one failure does not hide the ones after it.
    for (const FieldCheck& check : checks) {
        const std::string* value = find(found, check.field);
        const std::string text = value != nullptr ? *value : missing(found);
        bool ok = text == check.want;
        // Only a value that was found is converted, since the text from missing() is no number and
        // stoull would throw. Comparing numbers matters here: "10" is at least "9", though as text
        // it sorts before it.
        if (check.atLeast && value != nullptr) {
            ok = std::stoull(text) >= std::stoull(check.want);
        }
        const std::string expected =
            subject + " " + check.field + (check.atLeast ? " at least " : " ") + check.want;
        runner.expectation(origin, ok, expected, text);
    }
}

bool matchesAll(const Values& values, const std::vector<Match>& matches)
{
    // An empty list matches everything, while a field the values lack fails the match.
    for (const Match& m : matches) {
        const std::string* v = find(values, m.field);
        if (v == nullptr || *v != m.want) {
            return false;
        }
    }
    return true;
}

std::string matchText(const std::vector<Match>& matches)
{
    std::string out;
    for (const Match& m : matches) {
        // Each pair brings its own leading space, so the result can be appended straight to a
        // subject and is empty without matches.
        out += " " + m.field + " " + m.want;
    }
    return out;
}

std::string fromText(const std::vector<std::string>& from)
{
    std::string out;
    for (const std::string& b : from) {
        out += (out.empty() ? "" : ",") + b;
    }
    // Boards A and B give " on A,B"; an empty list gives no text at all, not a dangling " on ".
    return out.empty() ? "" : " on " + out;
}

}  // namespace erspan_sim
