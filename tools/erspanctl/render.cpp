// SPDX-License-Identifier: Apache-2.0
// Rendering the agent's answers.
#include "render.h"

#include <algorithm>
#include <set>
#include <vector>

namespace erspanctl {
namespace {

using Json = nlohmann::ordered_json;

// Strings lose their JSON quotes and null becomes "-", the same mark renderRows puts in a cell
// whose key is absent. Numbers and nested values are printed as JSON.
std::string scalar(const Json& v)
{
    if (v.is_string()) {
        return v.get<std::string>();
    }
    if (v.is_boolean()) {
        return v.get<bool>() ? "yes" : "no";
    }
    if (v.is_null()) {
        return "-";
    }
    return v.dump();
}

// The columns of each kind of row, in order; everything else is an attribute.
struct Table {
    // The member of the answer that holds the rows; render also prints it when there are none, as
    // in "no sessions".
    const char* key;
    // Keys looked up in each row, which also serve as headings once in upper case.
    std::vector<const char*> columns;
};

// The order matters: render takes the first entry whose key holds an array in the answer.
const std::vector<Table>& tables()
{
    static const std::vector<Table> t = {
        {"observe", {"ob", "dip", "resolved", "out-dev", "nh", "mac", "programmed"}},
        {"records", {"ob", "dip", "resolved", "out", "nh", "mac", "vsi", "ecmp"}},
        {"aibs", {"ob", "vr", "aib2", "aib2-ver", "aib1", "aib1-ver"}},
        {"sessions", {"dev", "if", "ob", "dir", "copying"}},
        {"counters", {"of", "ob", "dev", "sent", "bytes", "truncated", "dropped"}},
    };
    return t;
}

// Collects what the columns did not show. Text that is not empty starts with a newline, which
// renderRows strips.
std::string attributes(const Json& row, const std::set<std::string>& shown)
{
    std::string text;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (shown.count(it.key()) != 0) {
            continue;
        }
        // An object gets an indented line of its own, with its members flattened to "key value"
        // pairs.
        if (it.value().is_object()) {
            std::string inner;
            for (auto in = it.value().begin(); in != it.value().end(); ++in) {
                inner += (inner.empty() ? "" : " ") + in.key() + " " + scalar(in.value());
            }
            text += "\n    " + it.key() + ": " + inner;
            continue;
        }
        // The first attribute opens an indented line and later ones follow after a comma: a = 1
        // and b = true give "a 1, b yes".
        text += (text.empty() || text.back() == '\n' ? "\n    " : ", ") + it.key() + " " +
                scalar(it.value());
    }
    return text;
}

std::string renderRows(const Json& rows, const Table& table)
{
    std::vector<std::string> columns;
    for (const char* c : table.columns) {
        // A column that no row has is left out, heading included, so the table is only as wide as
        // the answer needs.
        bool any = false;
        for (const Json& row : rows) {
            any = any || row.contains(c);
        }
        if (any) {
            columns.push_back(c);
        }
    }
    std::vector<size_t> width(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        width[i] = columns[i].size();
        for (const Json& row : rows) {
            // An absent cell counts as 1 wide, for its "-".
            width[i] = std::max(
                width[i], row.contains(columns[i]) ? scalar(row[columns[i]]).size() : size_t{1});
        }
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (size_t i = 0; i < cells.size(); ++i) {
            text += cells[i];
            if (i + 1 < cells.size()) {
                // The width is the largest of the heading and all cells, so this unsigned
                // subtraction cannot wrap. With a width of 8, the heading DIP gets 8 - 3 + 2 = 7
                // blanks. The last cell gets none, which avoids trailing blanks.
                text += std::string(width[i] - cells[i].size() + 2, ' ');
            }
        }
        return text + "\n";
    };
    std::vector<std::string> header;
    for (const std::string& c : columns) {
        std::string upper = c;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        header.push_back(upper);
    }
    std::string text = line(header);
    // Built from the columns kept; the dropped ones occur in no row, so attributes has nothing of
    // theirs to print.
    const std::set<std::string> shown(columns.begin(), columns.end());
    for (const Json& row : rows) {
        std::vector<std::string> cells;
        for (const std::string& c : columns) {
            cells.push_back(row.contains(c) ? scalar(row[c]) : "-");
        }
        text += line(cells);
        const std::string more = attributes(row, shown);
        if (!more.empty()) {
            // The row's line already ended in a newline, so the leading one is dropped to avoid a
            // blank line.
            text += more.substr(1) + "\n";
        }
    }
    return text;
}

}  // namespace

// Chooses the layout by the members present in the answer, not by the command that was sent. The
// tests run in order and the first match decides, so a new kind of answer needs a key that no
// earlier test catches.
std::string render(const Json& answer)
{
    for (const Table& table : tables()) {
        if (answer.contains(table.key) && answer[table.key].is_array()) {
            if (answer[table.key].empty()) {
                return std::string("no ") + table.key + "\n";
            }
            return renderRows(answer[table.key], table);
        }
    }
    if (answer.contains("lines")) {
        std::string text;
        for (const Json& l : answer["lines"]) {
            text += scalar(l) + "\n";
        }
        return text;
    }
    if (answer.contains("route")) {
        const Json& route = answer["route"];
        // A null route is a valid answer, meaning that the lookup found nothing; the destination
        // is then read from the answer itself.
        if (route.is_null()) {
            return scalar(answer["dip"]) + ": no route\n";
        }
        std::string text = scalar(route["prefix"]) + " table " + scalar(route["table"]) +
                           (route.value("direct", false) ? " direct" : "") + "\n";
        for (const Json& hop : route["next-hops"]) {
            text += "    " + (hop.contains("nh") ? "via " + scalar(hop["nh"]) + " " : "") + "dev " +
                    scalar(hop["nh-dev"]) + (hop.value("usable", false) ? "" : " (not usable)") +
                    (hop.value("dead", false) ? " dead" : "") +
                    (hop.value("linkdown", false) ? " linkdown" : "") +
                    (hop.value("other-family", false) ? " other-family" : "") + "\n";
        }
        return text;
    }
    if (answer.contains("changes")) {
        std::string text;
        for (auto it = answer["changes"].begin(); it != answer["changes"].end(); ++it) {
            // Empty lists are skipped, so if all are empty the text stays empty and becomes
            // "nothing changed" below.
            if (!it.value().empty()) {
                std::string list;
                for (const Json& v : it.value()) {
                    list += (list.empty() ? "" : " ") + scalar(v);
                }
                text += it.key() + ": " + list + "\n";
            }
        }
        return text.empty() ? "nothing changed\n" : text;
    }
    // An answer of no known shape prints nothing, and main still exits with 0 because the status
    // was "done".
    return "";
}

}  // namespace erspanctl
