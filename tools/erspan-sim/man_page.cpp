// SPDX-License-Identifier: Apache-2.0
// The manual page from the command line's own tables (see man_page.h).
#include "man_page.h"

#include <erspan_cc/erspan_api.h>

#include <sstream>
#include <string_view>

#include "help.h"

namespace erspan_sim {
namespace {

// Text as roff reads it: backslashes and hyphens escaped, a leading dot or
// quote kept from being taken for a request.
std::string roffText(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

bool isHeading(std::string_view line)
{
    if (line.empty()) {
        return false;
    }
    for (const char c : line) {
        if (!(c >= 'A' && c <= 'Z') && c != ' ') {
            return false;
        }
    }
    return true;
}

// The reference after the options: each heading a section, the text under it
// kept line for line (its columns matter).
void appendReference(std::string& page, const std::string& reference)
{
    std::istringstream lines(reference);
    std::string line;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        if (isHeading(line)) {
            if (inBlock) {
                page += ".fi\n";
            }
            page += ".SH " + line + "\n.nf\n";
            inBlock = true;
            continue;
        }
        page += line.empty() ? std::string("\n") : roffText(line) + "\n";
    }
    if (inBlock) {
        page += ".fi\n";
    }
}

// The command's name as installed: CLI11 names the app after argv[0].
constexpr std::string_view kCommand = "erspan-sim";

std::string versionText()
{
    return std::to_string(ERSPAN_VERSION_MAJOR) + "." + std::to_string(ERSPAN_VERSION_MINOR) + "." +
           std::to_string(ERSPAN_VERSION_PATCH);
}

}  // namespace

std::string manPage(const CLI::App& app)
{
    const std::string description = app.get_description();
    const size_t firstEnd = description.find('\n');
    std::string summary = description.substr(0, firstEnd);
    const std::string prefix = std::string(kCommand) + ": ";
    if (summary.rfind(prefix, 0) == 0) {
        summary.erase(0, prefix.size());
    }
    if (!summary.empty() && summary.back() == '.') {
        summary.pop_back();
    }

    std::string page =
        ".TH ERSPAN\\-SIM 1 \"\" \"erspan_cc " + versionText() + "\" \"User Commands\"\n";
    page += ".SH NAME\n" + roffText(kCommand) + " \\- " + roffText(summary) + "\n";
    page += ".SH SYNOPSIS\n.B " + roffText(kCommand) + "\n[\\fIOPTION\\fR]... [\\fIFILE\\fR]...\n";
    page += ".SH DESCRIPTION\n";
    if (firstEnd != std::string::npos) {
        page += roffText(description.substr(firstEnd + 1)) + "\n";
    }
    page += ".SH OPTIONS\n";
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group().empty()) {
            continue;  // hidden
        }
        std::string names =
            option->get_positional() ? option->get_name(true) : option->get_name(false, true);
        std::string form = "\\fB" + roffText(names) + "\\fR";
        if (option->get_positional()) {
            form = "\\fI" + roffText(names) + "\\fR...";
        } else if (!option->get_type_name().empty()) {
            form += " \\fI" + roffText(option->get_type_name()) + "\\fR";
        }
        page += ".TP\n" + form + "\n" + roffText(option->get_description()) + "\n";
    }
    appendReference(page, statementHelp());
    return page;
}

}  // namespace erspan_sim
