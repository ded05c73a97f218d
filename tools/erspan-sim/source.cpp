// SPDX-License-Identifier: Apache-2.0
// File reading with the reasons a file cannot be used.
#include "source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "text.h"

namespace erspan_sim {
namespace {

// Opens a regular file or anything else that reads (a pipe, a device), not a
// directory; the system's reason otherwise.
std::FILE* openForReading(const std::string& path, std::string& error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Opening a directory for reading can succeed on Linux and fail only at the first read, so it
    // is refused here with a clear reason.
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return nullptr;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = std::strerror(errno);
    }
    return f;
}

}  // namespace

bool readScenarioFile(const std::string& path, std::string& text, std::string& error)
{
    std::FILE* f = openForReading(path, error);
    if (f == nullptr) {
        return false;
    }
    // A failed open leaves the caller's text as it was; a later failure leaves what was read so
    // far.
    text.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.append(buffer, n);
        // Checked after each block, so an endless device stops too, with text at most one buffer
        // over the limit. Exactly 16 MiB passes.
        if (text.size() > kMaxScenarioBytes) {
            error =
                "larger than " + std::to_string(kMaxScenarioBytes >> 20) + " MiB: not a scenario";
            ok = false;
            break;
        }
        // A short read means the end or an error, and ferror tells which. A file of exactly 65536
        // bytes takes a second read that returns 0.
        if (n < sizeof buffer) {
            if (std::ferror(f) != 0) {
                error = std::strerror(errno);
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    // Testing ok first keeps a read error on an empty text from being replaced by this message.
    if (ok && text.empty()) {
        error = "empty: a scenario has at least one statement";
        ok = false;
    }
    return ok;
}

LineFile::~LineFile()
{
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool LineFile::open(const std::string& path, std::string& error)
{
    file_ = openForReading(path, error);
    return file_ != nullptr;
}

bool LineFile::next(std::string& line)
{
    line.clear();
    // An error is final: later calls return false and the first reason stays.
    if (file_ == nullptr || !error_.empty()) {
        return false;
    }
    for (;;) {
        const int c = getc_unlocked(file_);  // one thread reads a route file
        if (c == EOF) {
            if (std::ferror(file_) != 0) {
                error_ = std::strerror(errno);
                return false;
            }
            // "a\nb" gives two lines and "a\n" only one, since nothing follows its last newline.
            if (line.empty()) {
                return false;
            }
            ++lineNo_;
            if (lineNo_ == 1 && line.rfind(kUtf8Bom, 0) == 0) {
                line.erase(0, kUtf8Bom.size());
            }
            return true;
        }
        if (c == '\n') {
            ++lineNo_;
            // The count is raised first, so 1 means the line just read is the first.
            if (lineNo_ == 1 && line.rfind(kUtf8Bom, 0) == 0) {
                line.erase(0, kUtf8Bom.size());
            }
            return true;
        }
        // Checked before the append, so a line of exactly kMaxLineBytes passes if a newline or the
        // end follows. A byte-order mark counts towards the limit, being removed only afterwards.
        if (line.size() == kMaxLineBytes) {
            ++lineNo_;
            error_ = "a line longer than " + std::to_string(kMaxLineBytes) + " bytes";
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace erspan_sim
