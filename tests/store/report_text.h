// SPDX-License-Identifier: Apache-2.0
// Reports of the library as comparable text, for the store and route-info
// tests: kind, code or level, format and every argument, with the source line
// replaced by "LINE" (its value depends on the library's source layout, only
// its presence and its agreement across one report's calls are contractual).
#ifndef ERSPAN_TESTS_STORE_REPORT_TEXT_H
#define ERSPAN_TESTS_STORE_REPORT_TEXT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/sim.h"

namespace store_test {

inline constexpr const char* kCheckFailureFormat = "%s, expRet=%u,Line=%u!(%s)";

inline std::string ArgText(const sim::ReportArg& arg)
{
    if (const auto* u32 = std::get_if<uint32_t>(&arg)) {
        return std::to_string(*u32);
    }
    if (const auto* i32 = std::get_if<int32_t>(&arg)) {
        return std::to_string(*i32);
    }
    if (const auto* u64 = std::get_if<uint64_t>(&arg)) {
        return std::to_string(*u64) + "ull";
    }
    if (const auto* i64 = std::get_if<int64_t>(&arg)) {
        return std::to_string(*i64) + "ll";
    }
    return "\"" + std::get<std::string>(arg) + "\"";
}

// The argument that carries the source line, if the format has one: the
// third of a check-failure report, the last of a "(%s,%d)" message.
inline bool IsLineArg(const sim::Report& report, size_t index)
{
    const std::string_view format = report.format;
    if (format == kCheckFailureFormat) {
        return index == 2;
    }
    constexpr std::string_view kSuffix = "(%s,%d)";
    return format.size() >= kSuffix.size() &&
           format.substr(format.size() - kSuffix.size()) == kSuffix &&
           index + 1 == report.args.size();
}

// A positive line prints as LINE; anything else prints as itself and so
// fails the comparison.
inline std::string LineText(const sim::ReportArg& arg)
{
    if (const auto* u32 = std::get_if<uint32_t>(&arg); u32 != nullptr && *u32 > 0) {
        return "LINE";
    }
    if (const auto* i32 = std::get_if<int32_t>(&arg); i32 != nullptr && *i32 > 0) {
        return "LINE";
    }
    return ArgText(arg);
}

inline std::string Text(const sim::Report& report)
{
    std::string text = report.kind == sim::ReportKind::DiagLog ? "DiagLog(" : "PrintDbg(";
    text += std::to_string(report.codeOrLevel) + ") \"" + report.format + "\"";
    for (size_t i = 0; i < report.args.size(); ++i) {
        text += ", ";
        text += IsLineArg(report, i) ? LineText(report.args[i]) : ArgText(report.args[i]);
    }
    return text;
}

inline std::vector<std::string> Texts(const std::vector<sim::Report>& reports)
{
    std::vector<std::string> texts;
    for (const sim::Report& report : reports) {
        texts.push_back(Text(report));
    }
    return texts;
}

inline std::vector<std::string> ReportsSince(size_t mark)
{
    return Texts(sim::chassis().reports().since(mark));
}

// The line argument of a report that has one, else 0.
inline int64_t LineOf(const sim::Report& report)
{
    for (size_t i = 0; i < report.args.size(); ++i) {
        if (!IsLineArg(report, i)) {
            continue;
        }
        if (const auto* u32 = std::get_if<uint32_t>(&report.args[i])) {
            return *u32;
        }
        if (const auto* i32 = std::get_if<int32_t>(&report.args[i])) {
            return *i32;
        }
    }
    return 0;
}

// The calls of one report carry one line, the line of its call site.
inline void ExpectSharedLine(const std::vector<sim::Report>& calls)
{
    ASSERT_FALSE(calls.empty());
    const int64_t line = LineOf(calls.front());
    EXPECT_GT(line, 0) << Text(calls.front());
    for (const sim::Report& call : calls) {
        EXPECT_EQ(LineOf(call), line) << Text(call);
    }
}

// What the library sends, written the way the contract states it.
inline std::vector<std::string> CheckFailure(uint32_t code, std::string_view label)
{
    const std::string args = ", \"" + std::string(label) + "\", 0, LINE, \"ERSPAN\"";
    return {"DiagLog(" + std::to_string(code) + ") \"" + kCheckFailureFormat + "\"" + args,
            "PrintDbg(4) \"" + std::string(kCheckFailureFormat) + "\"" + args};
}

inline std::vector<std::string> ErrorReport(std::string_view message, std::string_view args)
{
    const std::string tail = std::string(args) + ", \"ERSPAN\", LINE";
    return {"DiagLog(1) \"" + std::string(message) + "\"" + tail,
            "PrintDbg(2) \"" + std::string(message) + "\"" + tail};
}

inline std::vector<std::string> FailedOutcome(uint32_t code, std::string_view message,
                                              std::string_view args)
{
    const std::string tail = std::string(args) + ", \"ERSPAN\", LINE";
    return {"DiagLog(" + std::to_string(code) + ") \"" + std::string(message) + "\"" + tail,
            "PrintDbg(4) \"" + std::string(message) + "\"" + tail,
            "PrintDbg(2) \"" + std::string(message) + "\"" + tail};
}

inline std::string Note(std::string_view message, std::string_view args)
{
    return "PrintDbg(4) \"" + std::string(message) + "\"" + std::string(args) +
           ", \"ERSPAN\", LINE";
}

inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace store_test

#endif
