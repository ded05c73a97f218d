// SPDX-License-Identifier: Apache-2.0
// The words of a statement line (cursor.h) and the options several
// statements' grammars share.
#include "grammar.h"

#include <algorithm>

#include "fields.h"

namespace erspan_sim {

// Cuts a line into words, turns a word into a number and takes the vr and vrf options of a
// statement from a cursor. None of these functions prints or keeps state: a line or word that
// cannot be read comes back as false or nullopt. Words found before an unclosed quote stay in the
// list, so the caller must look at the result before using them.
bool splitWords(std::string_view line, Words& words)
{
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
            // A quote or # has its meaning only at the start of a word: a#b stays one word.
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

std::optional<uint64_t> number(std::string_view text)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be digits: 12x stops at the x and a bare 0x stops after the 0, so both
    // are refused.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

namespace grammar {

bool acceptVrf(Cursor& c, sim::Vrf& vrf)
{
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

}  // namespace grammar
}  // namespace erspan_sim
