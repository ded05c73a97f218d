// SPDX-License-Identifier: Apache-2.0
// Escaping of outside text.
#include "text.h"

namespace erspan_sim {
namespace {

// Length of the valid UTF-8 sequence at text[i], 0 when it is not one (or is a
// control byte).
size_t validAt(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b >= 0x20 && b < 0x7F) {
        return 1;
    }
    size_t length = 0;
    unsigned min = 0;
    unsigned value = 0;
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only values
    // past 0x10FFFF, so they end in the else branch together with stray continuation bytes, 0x7F
    // and control bytes.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        min = 0x80;
        value = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        min = 0x800;
        value = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        min = 0x10000;
        value = b & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) {
            return 0;
        }
        value = (value << 6) | (byte(i + k) & 0x3Fu);
    }
    // The byte tests above still let some bad values through: E0 80 80 decodes to 0, below the min
    // of 0x800, and ED A0 80 to 0xD800, a surrogate.
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return value < min || value > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::string escapeText(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = validAt(text, i);
        if (n != 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // One byte is escaped and the scan resumes at the next, so E2 followed by "(" becomes
        // \xe2( and the parenthesis survives.
        const auto b = static_cast<unsigned char>(text[i]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xFu];
        ++i;
    }
    return out;
}

std::string echoText(std::string_view text)
{
    if (text.size() <= kMaxEchoBytes) {
        return escapeText(text);
    }
    // The cut comes before the escaping, so a character split at the limit shows as \xNN, and the
    // result can reach 4 * 120 + 3 = 483 bytes.
    return escapeText(text.substr(0, kMaxEchoBytes)) + "...";
}

bool isCleanText(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t n = validAt(text, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

}  // namespace erspan_sim
