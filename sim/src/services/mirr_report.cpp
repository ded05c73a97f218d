// SPDX-License-Identifier: Apache-2.0
// The two report calls. Each report is captured (sim/reports.h) and also
// journaled, so that a trace shows where in the call sequence it was sent.
#include <cstdarg>

#include "mirr_report.h"
#include "service_call.h"
#include "sim/reports.h"

using sim::detail::ServiceCall;

namespace {

// Both variadic entry points hand their va_list to one helper, which builds a single report,
// passes it to the chassis' report store and closes the journal entry. The arguments are walked
// twice, once for the rendered text and once for the typed values.
void capture(const char* name, sim::ReportKind kind, uint32_t codeOrLevel, const char* format,
             va_list args) ERSPAN_SIM_VPRINTF_LIKE(4);

void capture(const char* name, sim::ReportKind kind, uint32_t codeOrLevel, const char* format,
             va_list args)
{
    ServiceCall call(name);
    sim::Reports& reports = call.chassis().reports();
    // Either recorder is reason enough to format; with both off the call ends before the arguments
    // are read.
    if (!reports.recording() && !call.recording()) {
        return;
    }
    sim::Report report;
    report.kind = kind;
    report.codeOrLevel = codeOrLevel;
    report.format = format == nullptr ? "" : format;
    report.board = call.board().name();
    va_list forText;
    // Formatting uses up the list it is given, so it works on a copy and args is still unread for
    // captureArgs.
    va_copy(forText, args);
    report.text = sim::formatText(format, forText);
    va_end(forText);
    report.args = sim::captureArgs(format, args);
    call.arg(kind == sim::ReportKind::DiagLog ? "code" : "level", codeOrLevel);
    call.text("\"" + report.text + "\"");
    // The text is journaled above because the report's contents are moved away here.
    reports.record(std::move(report));
    call.done(0);
}

}  // namespace

extern "C" {

void FWM_ORCH_MIRR_DiagLog(uint32_t code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    capture("FWM_ORCH_MIRR_DiagLog", sim::ReportKind::DiagLog, code, format, args);
    va_end(args);
}

void MIRR_PrintDbg(uint32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    capture("MIRR_PrintDbg", sim::ReportKind::PrintDbg, level, format, args);
    va_end(args);
}

}  // extern "C"
