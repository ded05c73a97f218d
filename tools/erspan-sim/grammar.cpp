// SPDX-License-Identifier: Apache-2.0
// The grammar of every statement after its verb. Contradictions and names
// that could never match are refused here, when the file is parsed, so that
// a scenario cannot pass because a line meant nothing.
#include "grammar.h"

#include <algorithm>

#include "fields.h"
#include "text.h"

namespace erspan_sim {

bool splitWords(std::string_view line, Words& words) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            words.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' &&
                   line[end] != '\r') {
                ++end;
            }
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

std::optional<uint64_t> number(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

namespace grammar {

bool acceptVrf(Cursor& c, sim::Vrf& vrf) {
    if (c.accept("vr")) {
        vrf.vrId = c.u32("vr id");
        return true;
    }
    if (c.accept("vrf")) {
        vrf.vrfIndex = c.u32("vrf index");
        return true;
    }
    return false;
}

namespace {

MirrorKey observeKey(Cursor& c) {
    MirrorKey key{};
    key.obIndex = c.u32("observe index");
    if (c.accept("vr")) {
        key.vrId = c.u32("vr id");
    }
    return key;
}

}  // namespace

RouteInfoStmt routeInfo(Cursor& c) {
    RouteInfoStmt r{observeKey(c)};
    c.end();
    return r;
}

TickStmt tick(Cursor& c) {
    TickStmt t;
    if (!c.atEnd()) {
        t.count = c.u32("number of ticks", UINT32_MAX, 1);
    }
    c.end();
    return t;
}

SayStmt say(Cursor& c) {
    SayStmt s;
    while (!c.atEnd()) {
        s.text += (s.text.empty() ? "" : " ") + std::string(c.word("text"));
    }
    s.text = escapeText(s.text);  // told as written, never as control bytes
    return s;
}

ShowStmt show(Cursor& c, ShowWhat what) {
    ShowStmt s;
    s.what = what;
    if (what == ShowWhat::Observe) {
        s.obIndex = c.u32("observe index");
    }
    if (what == ShowWhat::Sync) {
        s.all = c.accept("all");
    }
    c.end();
    return s;
}

ExplainStmt explain(Cursor& c) {
    ExplainStmt e{c.u32("observe index")};
    c.end();
    return e;
}

RouteGetStmt routeGet(Cursor& c) {
    RouteGetStmt r;
    r.v6 = isV6(c.peek());
    if (r.v6) {
        r.ip6 = sim::toKey(c.ipv6("destination address"));
    } else {
        r.ip4 = c.ipv4("destination address");
    }
    while (acceptVrf(c, r.vrf)) {
    }
    c.end();
    return r;
}

}  // namespace grammar
}  // namespace erspan_sim
