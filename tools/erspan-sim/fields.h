// SPDX-License-Identifier: Apache-2.0
// One field table per thing a scenario inspects: the names and readings
// that `show`, `expect`, `--json` and the help all use, so that a field has
// one name wherever it appears. A field of one address family only is left
// out of a thing of the other family.
#ifndef ERSPAN_SIM_TOOL_FIELDS_H
#define ERSPAN_SIM_TOOL_FIELDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "erspan_records.h"
#include "sim/sim.h"

namespace erspan_sim {

enum class ValueKind {
    Number,   // decimal
    Code,     // a result code: hex with its name, "0x1001 no record"; written as a number
    Mac,      // 00:11:22:33:44:55
    Address,  // IPv4 or IPv6 text
    Word,     // a word as written ("non-dyn re-add" in quotes)
    YesNo,    // the tool's own yes or no; expect takes 1 and 0 too
    Flag,     // a record's 0/1 field, shown as the record holds it; expect takes yes and no too
};

enum class Family { Any, V4, V6 };

// A field as the parser and the help see it.
struct FieldDecl {
    std::string_view name;
    ValueKind kind;
    std::string_view meaning;
};

// Found values, in the table's order.
using Values = std::vector<std::pair<std::string, std::string>>;
const std::string* find(const Values& values, std::string_view field);
// "name=value name=value ..."
std::string joined(const Values& values);

// The things, each with its table.
enum class Thing { Config, Record, AibPair, Binding, Port, RouteInfo, Head, Sync };
struct ThingDecl {
    Thing thing;
    std::string_view name;     // as the help names it
    std::string_view meaning;  // what it is
    std::vector<FieldDecl> fields;
};
const std::vector<ThingDecl>& things();
const ThingDecl& thingDecl(Thing thing);

// Views of the switch's state the port and route-info fields read from.
struct PortView {
    const sim::ProgrammedPort* port = nullptr;  // null: never programmed
    const ArpHeadMsg* head = nullptr;           // the encapsulation head, if any
    const MirrorArp* record = nullptr;          // the board's stored record, if any
    uint32_t ipType = 0;                        // of the configuration
};
struct RouteInfoView {
    uint32_t result = 0;
    RouteInfo info{};
    uint32_t ipType = 0;
};
struct SyncView {
    const sim::SyncMessage* message = nullptr;
};

Values valuesOf(const PortObserveCfg& cfg);
Values valuesOf(const MirrorArp& rec);
Values valuesOf(const AibRes& res);
Values valuesOf(const AibPair& pair);
Values valuesOf(const PortView& port);
Values valuesOf(const RouteInfoView& info);
Values valuesOf(const ArpHeadMsg& head);
Values valuesOf(const SyncView& sync);

// The kind of a field by its name, across every thing and view (a name has
// one kind wherever it appears); null: a name of no table, written as text.
const ValueKind* kindOfField(std::string_view name);

// A count, index or id as the tool writes it: decimal.
std::string num(uint64_t value);
// "3 deliveries", "1 delivery": a count with its noun (plural by adding "s"
// unless given).
std::string counted(uint64_t count, std::string_view one, std::string_view many = {});
// Codes as the tool writes them: "0x0 ok", "0x1001 no record".
std::string codeText(uint64_t code);
std::string familyName(uint32_t ipType);  // "ipv4", "ipv6", "none", "type N"

}  // namespace erspan_sim

#endif
