// SPDX-License-Identifier: Apache-2.0
// Argument capture of the report calls. The format is parsed once into its
// conversions, then each argument is read with the type that conversion and
// its length modifier promote to, exactly as printf would read it: reading a
// 64-bit version as 32 bits would shift every later argument.
#include "sim/reports.h"

#include <algorithm>
#include <cstdio>

namespace sim {
namespace {

// Turns a printf-style format and its va_list into typed values and into text, and keeps finished
// reports in a list that can be trimmed from the front. parseConversions walks the format through
// parseOne, and captureArgs then reads the arguments in the order the conversions ask for them.
// captureArgs and formatText each consume the list they are given, so a caller that wants both
// needs a va_copy. When Reports discards entries it adds their number to base_, so marks taken
// earlier stay usable.
bool isFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLengthChar(char c)
{
    return c == 'h' || c == 'l' || c == 'j' || c == 'z' || c == 't' || c == 'L' || c == 'q';
}

// Reads "[flags][width][.precision][length]conversion" after a '%'.
size_t parseOne(std::string_view format, size_t i, Conversion& out)
{
    // Flags go before the width because '0' is both a flag and a digit: in "%08x" the 0 is taken
    // here and the 8 as width.
    while (i < format.size() && isFlag(format[i])) {
        ++i;
    }
    // A star takes an int of its own from the argument list, so it has to be remembered; a width
    // in digits takes none and is skipped.
    if (i < format.size() && format[i] == '*') {
        out.starWidth = true;
        ++i;
    }
    while (i < format.size() && isDigit(format[i])) {
        ++i;
    }
    if (i < format.size() && format[i] == '.') {
        ++i;
        if (i < format.size() && format[i] == '*') {
            out.starPrecision = true;
            ++i;
        }
        while (i < format.size() && isDigit(format[i])) {
            ++i;
        }
    }
    while (i < format.size() && isLengthChar(format[i])) {
        out.length += format[i++];
    }
    // A format that ends inside a conversion, such as "%-5", yields '\0' here, and
    // parseConversions drops it.
    out.conversion = i < format.size() ? format[i++] : '\0';
    return i;
}

// Tells whether an integer argument takes 64 bits. The answer for l, z and t depends on the
// platform: "%lu" is wide only where long has 8 bytes.
bool isWide(const std::string& length)
{
    return length == "ll" || length == "j" || length == "q" ||
           (length == "l" && sizeof(long) == 8) ||
           ((length == "z" || length == "t") && sizeof(size_t) == 8);
}

// 'c' belongs here because a char argument is promoted to int.
bool isSignedConversion(char c)
{
    return c == 'd' || c == 'i' || c == 'c';
}
bool isUnsignedConversion(char c)
{
    return c == 'u' || c == 'x' || c == 'X' || c == 'o';
}
bool isFloatConversion(char c)
{
    return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' || c == 'a' ||
           c == 'A';
}

// %hd, %hhu and their kin print the promoted value converted back down.
int32_t narrowSigned(int value, const std::string& length)
{
    // For example, 300 under "hh" becomes 44, as only the low 8 bits survive.
    if (length == "h") {
        return static_cast<int16_t>(value);
    }
    return length == "hh" ? static_cast<int8_t>(value) : value;
}

uint32_t narrowUnsigned(unsigned int value, const std::string& length)
{
    if (length == "h") {
        return value & 0xFFFFu;
    }
    return length == "hh" ? value & 0xFFu : value;
}

}  // namespace

std::vector<Conversion> parseConversions(std::string_view format)
{
    std::vector<Conversion> out;
    for (size_t i = 0; i < format.size();) {
        if (format[i++] != '%') {
            continue;
        }
        // "%%" prints a percent sign and takes no argument, so it must not leave a conversion
        // behind.
        if (i < format.size() && format[i] == '%') {
            ++i;
            continue;
        }
        Conversion conversion;
        i = parseOne(format, i, conversion);
        if (conversion.conversion != '\0') {
            out.push_back(std::move(conversion));
        }
    }
    return out;
}

// The whole walk stays in this one function: a va_list may only be read by
// the function it was handed to.
std::vector<ReportArg> captureArgs(const char* format, va_list args)
{
    std::vector<ReportArg> out;
    for (const Conversion& c : parseConversions(format == nullptr ? "" : format)) {
        // Star arguments come before the value, width ahead of precision. They are read to keep
        // the list in step, but are not part of the result.
        if (c.starWidth) {
            (void)va_arg(args, int);
        }
        if (c.starPrecision) {
            (void)va_arg(args, int);
        }
        const bool wide = isWide(c.length) || c.length == "L";
        // A conversion that no branch below knows, such as 'm', consumes nothing and adds nothing.
        if (isSignedConversion(c.conversion)) {
            if (wide) {
                out.emplace_back(static_cast<int64_t>(va_arg(args, long long)));
            } else {
                out.emplace_back(narrowSigned(va_arg(args, int), c.length));
            }
        } else if (isUnsignedConversion(c.conversion)) {
            if (wide) {
                out.emplace_back(static_cast<uint64_t>(va_arg(args, unsigned long long)));
            } else {
                out.emplace_back(narrowUnsigned(va_arg(args, unsigned int), c.length));
            }
        } else if (c.conversion == 's') {
            const char* text = va_arg(args, const char*);
            // A std::string cannot be built from a null pointer, so a null argument gets a text of
            // its own.
            out.emplace_back(std::string(text == nullptr ? "(null)" : text));
        } else if (c.conversion == 'p') {
            out.emplace_back(
                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
        } else if (isFloatConversion(c.conversion)) {
            const double value = c.length == "L" ? static_cast<double>(va_arg(args, long double))
                                                 : va_arg(args, double);
            // Stored as text with six decimals whatever precision the format asks for: 0.5 under
            // "%.1f" is kept as "0.500000".
            out.emplace_back(std::to_string(value));
        } else if (c.conversion == 'n') {
            (void)va_arg(args, void*);  // never written through
        }
    }
    return out;
}

std::string formatText(const char* format, va_list args)
{
    if (format == nullptr) {
        return "(null format)";
    }
    // The first pass only measures. vsnprintf leaves the list it has read unusable, so it gets a
    // copy and args stays fresh for the second pass.
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0) {
        return {};
    }
    // The extra byte takes the terminating null that vsnprintf writes; the resize below removes it
    // again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

void Reports::record(Report report)
{
    if (recording_) {
        reports_.push_back(std::move(report));
    }
}

std::vector<Report> Reports::ofKind(ReportKind kind) const
{
    std::vector<Report> out;
    std::copy_if(reports_.begin(), reports_.end(), std::back_inserter(out),
                 [kind](const Report& r) { return r.kind == kind; });
    return out;
}

// Marks count discarded reports too. With base_ at 10 and 5 reports held, mark 12 starts at index
// 2, mark 4 returns all five and mark 20 returns none.
std::vector<Report> Reports::since(size_t mark) const
{
    // The test against base_ comes first because the unsigned subtraction would wrap for an older
    // mark.
    const size_t from = mark < base_ ? 0 : std::min(mark - base_, reports_.size());
    return std::vector<Report>(reports_.begin() + static_cast<std::ptrdiff_t>(from),
                               reports_.end());
}

// With base_ at 10 and 5 reports held, mark 12 drops two and moves base_ to 12. A mark past the
// end empties the list and leaves base_ at 15.
void Reports::discardBefore(size_t mark)
{
    const size_t drop = mark < base_ ? 0 : std::min(mark - base_, reports_.size());
    reports_.erase(reports_.begin(), reports_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ += drop;
}

std::vector<std::string> Reports::texts() const
{
    std::vector<std::string> out;
    for (const Report& r : reports_) {
        out.push_back(r.text);
    }
    return out;
}

size_t Reports::count(ReportKind kind) const
{
    return static_cast<size_t>(std::count_if(reports_.begin(), reports_.end(),
                                             [kind](const Report& r) { return r.kind == kind; }));
}

}  // namespace sim
