// SPDX-License-Identifier: Apache-2.0
// The words of one statement and the reader the grammar uses on them. A
// word that does not fit throws Expected with what the reader wanted there;
// the parser turns it into the line's error.
#ifndef ERSPAN_SIM_TOOL_CURSOR_H
#define ERSPAN_SIM_TOOL_CURSOR_H

#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim.h"

namespace erspan_sim {

using Words = std::vector<std::string_view>;

struct Expected {
    std::string what;
    // The word it is about, when the reader knows (the line's error then
    // names its column); kNoWord: the statement as a whole.
    static constexpr size_t kNoWord = SIZE_MAX;
    size_t word = kNoWord;
};

// Splits a line into words ("double quotes" keep spaces together, # starts a
// comment); false when a quote is not closed.
bool splitWords(std::string_view line, Words& words);

std::optional<uint64_t> number(std::string_view text);  // decimal or 0x hex

inline bool isV6(std::string_view text)
{
    return text.find(':') != std::string_view::npos;
}

class Cursor {
public:
    explicit Cursor(const Words& words, size_t at = 0) : words_(words), at_(at) {}

    bool atEnd() const { return at_ == words_.size(); }
    size_t at() const { return at_; }
    std::string_view peek() const { return atEnd() ? std::string_view() : words_[at_]; }
    std::string_view word(std::string_view what)
    {
        if (atEnd()) {
            throw Expected{std::string(what), at_};
        }
        return words_[at_++];
    }
    bool accept(std::string_view keyword)
    {
        if (!atEnd() && words_[at_] == keyword) {
            ++at_;
            return true;
        }
        return false;
    }
    void keyword(std::string_view keyword)
    {
        if (!accept(keyword)) {
            throw Expected{"\"" + std::string(keyword) + "\"", at_};
        }
    }
    uint64_t u64(std::string_view what)
    {
        const std::string_view w = word(what);
        const auto value = number(w);
        if (!value) {
            --at_;
            throw Expected{std::string(what) + " (a number)", at_};
        }
        return *value;
    }
    uint32_t u32(std::string_view what, uint64_t max = UINT32_MAX, uint64_t min = 0)
    {
        const uint64_t value = u64(what);
        if (value > max || value < min) {
            --at_;
            throw Expected{std::string(what) +
                               (min == 0 ? " up to " : " from " + std::to_string(min) + " to ") +
                               std::to_string(max),
                           at_};
        }
        return static_cast<uint32_t>(value);
    }
    // A word read by one of the address parsers; a word it refuses is
    // reported with the form that was expected.
    template <class Parse>
    auto parsed(std::string_view what, std::string_view form, Parse parse)
    {
        const std::string_view w = word(what);
        try {
            return parse(w);
        } catch (const std::invalid_argument&) {
            --at_;
            throw Expected{std::string(what) + " (" + std::string(form) + ")", at_};
        }
    }
    uint32_t ipv4(std::string_view what)
    {
        return parsed(what, "an IPv4 address", [](std::string_view w) { return sim::ipv4(w); });
    }
    sim::Ipv6Net ipv6(std::string_view what)
    {
        return parsed(what, "an IPv6 address", [](std::string_view w) { return sim::ipv6(w); });
    }
    sim::Mac mac(std::string_view what)
    {
        return parsed(what, "a MAC such as 00:11:22:33:44:55",
                      [](std::string_view w) { return sim::mac(w); });
    }
    bool yesNo(std::string_view what)
    {
        const std::string_view w = word(what);
        if (w == "yes" || w == "on" || w == "1") {
            return true;
        }
        if (w == "no" || w == "off" || w == "0") {
            return false;
        }
        --at_;
        throw Expected{std::string(what) + " (yes or no)", at_};
    }
    [[noreturn]] void unexpected(std::string_view what) const { throw Expected{std::string(what)}; }
    // The word just read is not what it should be: the error names its column.
    [[noreturn]] void unexpectedWord(std::string_view what) const
    {
        throw Expected{std::string(what), at_ == 0 ? Expected::kNoWord : at_ - 1};
    }
    void end() const
    {
        if (!atEnd()) {
            throw Expected{"end of statement", at_};
        }
    }

private:
    const Words& words_;
    size_t at_ = 0;
};

}  // namespace erspan_sim

#endif
