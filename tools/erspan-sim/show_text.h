// SPDX-License-Identifier: Apache-2.0
// What the show views (statements/show_*.cpp) and route get share: a view's
// lines with its rows for --json, the bound on how much one view prints, and
// the texts of routes, next hops, interfaces and counts, in the words that
// the statements which make them take.
#ifndef ERSPAN_SIM_TOOL_SHOW_TEXT_H
#define ERSPAN_SIM_TOOL_SHOW_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fields.h"
#include "printer.h"
#include "sim/sim.h"

namespace erspan_sim {

class Cursor;
class Runner;
struct ParseContext;
struct Statement;
class Action;

// The most lines one view shows: a loaded FIB holds a million routes.
inline constexpr size_t kMaxShownLines = 200;

// What a view shows: its lines, and the same things as rows for --json.
struct Shown {
    std::vector<std::string> lines{};
    Printer::Rows rows{};
    // A line that is a thing's fields ("NAME field=value ..."), and the same as a row.
    void thing(std::string name, Values fields);
};

// The parse of a view that takes no words.
Action parseNoWords(Cursor& words, ParseContext& context);

// Prints the view, at most kMaxShownLines lines ("... and N more") and rows.
void showCapped(Printer& printer, const std::string& title, Shown shown);
// The view of each board the statement means, under "ROLE board NAME".
void showEachBoard(Runner& runner, const Statement& s, Shown (*view)(sim::Board&));

// ---- Routes, next hops and interfaces, as route add and interface take them ----

std::string vrfText(const sim::Vrf& vrf);  // " vr N vrf N", empty for the default
std::string hopText(const sim::NextHop4& hop);
std::string hopText(const sim::NextHop6& hop);
std::string macText(const sim::Mac& mac);
std::string interfaceText(const sim::L3Service& l3, uint32_t ifIndex);
Values interfaceValues(const sim::L3Service& l3, uint32_t ifIndex);

// A route's line and its rows (the route, then each next hop), in one entry
// so that sorting the lines keeps the rows with them.
struct RouteShown {
    std::string line;
    Printer::Rows rows;
    bool operator<(const RouteShown& other) const { return line < other.line; }
};
RouteShown routeShown(const sim::Route4& route, const sim::Vrf& vrf);
RouteShown routeShown(const sim::Route6& route, const sim::Vrf& vrf);
std::string prefixText(const sim::Route4& route);  // "10.9.0.0/16"
std::string prefixText(const sim::Route6& route);

}  // namespace erspan_sim

#endif
