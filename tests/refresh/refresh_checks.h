// SPDX-License-Identifier: Apache-2.0
// Checks shared by the refresh tests: report shapes, journal excerpts and
// the little-endian words of a message.
#ifndef ERSPAN_TESTS_REFRESH_CHECKS_H
#define ERSPAN_TESTS_REFRESH_CHECKS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "erspan_test.h"
#include "report_lines.h"

namespace refresh_test {

// The services the library called since the mark, in order.
inline std::vector<sim::Call> ServiceCallsSince(size_t mark)
{
    sim::JournalQuery query;
    query.kind = sim::CallKind::Service;
    query.from = mark;
    return sim::chassis().journal().select(query);
}

inline std::vector<std::string> ServiceNamesSince(size_t mark, bool withReports = false)
{
    std::vector<std::string> names = erspan_test::JournaledServices(mark);
    return withReports ? names : erspan_test::WithoutReports(std::move(names));
}

// The arguments a message's own conversions took, without the trailing
// module tag and line that complete "(%s,%d)".
inline std::vector<sim::ReportArg> OwnArgs(const sim::Report& report)
{
    EXPECT_GE(report.args.size(), 2u) << report.format;
    if (report.args.size() < 2u) {
        return {};
    }
    EXPECT_EQ(report.args[report.args.size() - 2], sim::ReportArg(std::string("ERSPAN")))
        << report.format;
    EXPECT_TRUE(std::holds_alternative<int32_t>(report.args.back())) << report.format;
    return std::vector<sim::ReportArg>(report.args.begin(), report.args.end() - 2);
}

// Reports of one format, in order.
inline std::vector<sim::Report> ReportsOf(const std::vector<sim::Report>& all,
                                          std::string_view format)
{
    std::vector<sim::Report> out;
    for (const sim::Report& report : all) {
        if (report.format == format) {
            out.push_back(report);
        }
    }
    return out;
}

// An error report: diagnostic log with code 1, then the level-2 debug print,
// both with the same arguments.
inline void ExpectErrorReport(const std::vector<sim::Report>& pair, std::string_view format,
                              const std::vector<sim::ReportArg>& args)
{
    ASSERT_EQ(pair.size(), 2u) << format;
    EXPECT_EQ(pair[0].kind, sim::ReportKind::DiagLog);
    EXPECT_EQ(pair[0].codeOrLevel, 1u);
    EXPECT_EQ(pair[0].format, format);
    EXPECT_EQ(OwnArgs(pair[0]), args);
    EXPECT_EQ(pair[1].kind, sim::ReportKind::PrintDbg);
    EXPECT_EQ(pair[1].codeOrLevel, 2u);
    EXPECT_EQ(pair[1].format, format);
    EXPECT_EQ(pair[1].args, pair[0].args);
}

// A note: one level-4 debug print.
inline void ExpectNote(const sim::Report& report, std::string_view format,
                       const std::vector<sim::ReportArg>& args)
{
    EXPECT_EQ(report.kind, sim::ReportKind::PrintDbg);
    EXPECT_EQ(report.codeOrLevel, 4u);
    EXPECT_EQ(report.format, format);
    EXPECT_EQ(OwnArgs(report), args);
}

inline uint32_t WordAt(const sim::Bytes& bytes, size_t offset)
{
    uint32_t word = 0;
    EXPECT_LE(offset + sizeof word, bytes.size());
    if (offset + sizeof word <= bytes.size()) {
        std::memcpy(&word, bytes.data() + offset, sizeof word);
    }
    return word;
}

inline void PutWord(sim::Bytes& bytes, size_t offset, uint32_t word)
{
    bytes.at(offset + 3) = static_cast<uint8_t>(word >> 24);
    bytes.at(offset + 2) = static_cast<uint8_t>(word >> 16);
    bytes.at(offset + 1) = static_cast<uint8_t>(word >> 8);
    bytes.at(offset) = static_cast<uint8_t>(word);
}

// The table-sync messages of one id the board sent, from the given count on.
inline std::vector<sim::SyncMessage> SyncsSent(const sim::Board& board, uint32_t tableId,
                                               size_t from = 0)
{
    std::vector<sim::SyncMessage> out;
    const std::vector<sim::SyncMessage>& all = board.db().syncs();
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i].tableId == tableId) {
            out.push_back(all[i]);
        }
    }
    return out;
}

template <class Record>
Record RecordOf(const sim::SyncMessage& message)
{
    Record record{};
    EXPECT_EQ(message.data.size(), sizeof(Record));
    if (message.data.size() == sizeof(Record)) {
        std::memcpy(&record, message.data.data(), sizeof(Record));
    }
    return record;
}

inline void SetMac(uint8_t (&dest)[6], std::string_view text)
{
    const sim::Mac mac = sim::mac(text);
    std::memcpy(dest, mac.data(), sizeof dest);
}

inline std::string MacText(const uint8_t (&mac)[6])
{
    return sim::formatMac(mac);
}

}  // namespace refresh_test

#endif
