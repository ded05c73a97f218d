// SPDX-License-Identifier: Apache-2.0
// Reading the files a scenario names: the scenario itself and route files.
// Every way a file can be unusable is an input error with the reason: not
// there, not readable (the system's reason), a directory, empty, too big, a
// line too long.
#ifndef ERSPAN_SIM_TOOL_SOURCE_H
#define ERSPAN_SIM_TOOL_SOURCE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace erspan_sim {

// The biggest scenario file read.
inline constexpr size_t kMaxScenarioBytes = 16u << 20;

// The UTF-8 byte-order mark some editors put first: not part of the first line.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The whole file into text; false with the reason ("is a directory", "No such
// file or directory", "larger than 16 MiB", "empty").
bool readScenarioFile(const std::string& path, std::string& text, std::string& error);

// A file read line by line, for files of any size (route files): each line at
// most kMaxLineBytes.
class LineFile {
public:
    LineFile() = default;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    ~LineFile();

    bool open(const std::string& path, std::string& error);
    // The next line without its newline (the first without a byte-order
    // mark); false at the end or on an error (then error() is set).
    bool next(std::string& line);
    uint32_t lineNo() const { return lineNo_; }
    const std::string& error() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    uint32_t lineNo_ = 0;
    std::string error_{};
};

}  // namespace erspan_sim

#endif
