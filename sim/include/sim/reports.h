// SPDX-License-Identifier: Apache-2.0
// Reports of the library, captured as they were sent.
//
// Both report calls are kept in order with their kind, code or level, the
// format, each argument read from the va_list by the format's conversions,
// and the formatted text. Tests look at the arguments (the 64-bit AIB
// versions must arrive as 64-bit values); the tool prints the text.
#ifndef ERSPAN_SIM_REPORTS_H
#define ERSPAN_SIM_REPORTS_H

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/names.h"

#if defined(__GNUC__)
#define ERSPAN_SIM_VPRINTF_LIKE(fmt) __attribute__((format(printf, fmt, 0)))
#else
#define ERSPAN_SIM_VPRINTF_LIKE(fmt)
#endif

namespace sim {

enum class ReportKind { DiagLog, PrintDbg };
inline constexpr auto kReportKindNames =
    nameTable<ReportKind>({{ReportKind::DiagLog, "DiagLog"}, {ReportKind::PrintDbg, "PrintDbg"}});

inline const char* reportKindName(ReportKind kind)
{
    return kReportKindNames.name(kind);
}

// %d %i %c: int32_t; %u %x %o: uint32_t; with ll/j (and l where long is 64
// bits) int64_t / uint64_t; %p: uint64_t; %s: the string ("(null)" for null);
// floating conversions: their text.
using ReportArg = std::variant<uint32_t, int32_t, uint64_t, int64_t, std::string>;

struct Report {
    ReportKind kind = ReportKind::DiagLog;
    uint32_t codeOrLevel = 0;  // DiagLog: the code; PrintDbg: the level
    std::string format{};
    std::vector<ReportArg> args{};
    std::string text{};
    std::string board{};
};

// One conversion of a format, as the argument reader needs it.
struct Conversion {
    char conversion = 0;   // d i u x X o c s p f e g a n ...
    std::string length{};  // "", "hh", "h", "l", "ll", "j", "z", "t", "L"
    bool starWidth = false;
    bool starPrecision = false;
};

std::vector<Conversion> parseConversions(std::string_view format);
std::vector<ReportArg> captureArgs(const char* format, va_list args) ERSPAN_SIM_VPRINTF_LIKE(1);
std::string formatText(const char* format, va_list args) ERSPAN_SIM_VPRINTF_LIKE(1);

class Reports {
public:
    void record(Report report);
    const std::vector<Report>& all() const { return reports_; }
    std::vector<Report> ofKind(ReportKind kind) const;
    std::vector<std::string> texts() const;
    size_t count(ReportKind kind) const;
    // Marks count every report ever recorded, so that they stay valid after
    // older reports are discarded.
    size_t mark() const { return base_ + reports_.size(); }
    std::vector<Report> since(size_t mark) const;
    void clear() { discardBefore(mark()); }
    void discardBefore(size_t mark);

    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }

private:
    std::vector<Report> reports_;
    size_t base_ = 0;
    bool recording_ = true;
};

}  // namespace sim

#endif
