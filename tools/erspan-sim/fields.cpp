// SPDX-License-Identifier: Apache-2.0
// The field tables. Each row: name, kind, meaning, family, reading.
#include "fields.h"

#include <cstring>
#include <map>

#include "sim/bus_faults.h"

namespace erspan_sim {
namespace {

using Text = std::optional<std::string>;

// Any stands for "neither IPv4 nor IPv6" here, so a type of neither family is not an error: read()
// then leaves out each address row and still shows the rest. Nearly all the valuesOf() overloads
// that have address rows take their family from here.
Family familyOf(uint32_t ipType)
{
    return ipType == ERSPAN_IP_TYPE_V6 ? Family::V6
                                       : (ipType == ERSPAN_IP_TYPE_V4 ? Family::V4 : Family::Any);
}

// One row of a table over T. A table's row order is the order in which its values are shown, and a
// name may stand in two rows when one is for IPv4 and one for IPv6, since read() lets at most one
// of those two through.
template <class T>
struct Field {
    std::string_view name;
    ValueKind kind;
    std::string_view meaning;
    // Any means the row suits a thing of either family. V4 or V6 ties it to things of that family,
    // which matters because both address members exist in the struct whatever its type, and the
    // other one must not be shown.
    Family family;
    // A plain function pointer, so a row's lambda cannot capture anything and has to find all it
    // needs in the T it is given. An empty optional leaves the field out altogether, which differs
    // from an empty string, shown as a field with no text.
    Text (*read)(const T&);
};

// Strips the family and the reader, leaving what the parser and the help need. The name and
// meaning are views onto the string literals of the tables, so the copies stay valid after the
// table's own row is out of sight. Names of two families still appear twice here; uniqueDecls()
// and syncDecls() drop the second.
template <class T>
std::vector<FieldDecl> declsOf(const std::vector<Field<T>>& table)
{
    std::vector<FieldDecl> out;
    for (const Field<T>& f : table) {
        out.push_back({f.name, f.kind, f.meaning});
    }
    return out;
}

// The thing's family decides which family-only fields it shows.
template <class T>
Values read(const std::vector<Field<T>>& table, const T& thing, Family family)
{
    Values out;
    for (const Field<T>& f : table) {
        // Both families are known and differ: for an IPv6 record the "dip" row that reads dipV4
        // stops here, and the next "dip" row, reading dipV6, gives the single value shown.
        if (f.family != Family::Any && family != Family::Any && f.family != family) {
            continue;
        }
        // The check above lets a thing without a family pass, so this one is needed too. Together
        // they keep a row only if it is for Any or its family equals the thing's.
        if (family == Family::Any && f.family != Family::Any) {
            continue;  // no family: no address of either
        }
        // The reader has the last word: a row that passed the family checks is still left out when
        // it finds nothing, as the port rows do for a port that is not programmed.
        if (Text value = f.read(thing)) {
            out.emplace_back(std::string(f.name), std::move(*value));
        }
    }
    return out;
}

// The bound in the parameter is not enforced, as the array decays to a pointer; the caller must
// hand over at least 16 readable bytes.
std::string v6(const uint8_t bytes[16])
{
    return sim::formatIpv6(bytes);
}

// ---- The tables ----

const std::vector<Field<PortObserveCfg>> kConfig = {
    {"ob", ValueKind::Number, "observe index", Family::Any,
     [](const PortObserveCfg& c) -> Text { return num(c.obIndex); }},
    {"vr", ValueKind::Number, "VR id", Family::Any,
     [](const PortObserveCfg& c) -> Text { return num(c.vrId); }},
    {"vrf", ValueKind::Number, "VRF index", Family::Any,
     [](const PortObserveCfg& c) -> Text { return num(c.vrfIndex); }},
    {"type", ValueKind::Number, "ip type: 1 IPv4, 2 IPv6", Family::Any,
     [](const PortObserveCfg& c) -> Text { return num(c.ipType); }},
    {"dip", ValueKind::Address, "destination address", Family::V4,
     [](const PortObserveCfg& c) -> Text { return sim::formatIpv4(c.dipV4); }},
    {"dip", ValueKind::Address, "destination address", Family::V6,
     [](const PortObserveCfg& c) -> Text { return v6(c.dipV6); }},
    {"sip", ValueKind::Address, "source address", Family::V4,
     [](const PortObserveCfg& c) -> Text { return sim::formatIpv4(c.sipV4); }},
    {"sip", ValueKind::Address, "source address", Family::V6,
     [](const PortObserveCfg& c) -> Text { return v6(c.sipV6); }},
    {"out", ValueKind::Number, "required out interface (0: any)", Family::Any,
     [](const PortObserveCfg& c) -> Text { return num(c.outIfIndex); }},
    {"ecmp-mark", ValueKind::Number, "ECMP mark", Family::Any,
     [](const PortObserveCfg& c) -> Text { return num(c.ecmpMark); }},
    {"ecmp-inhibit", ValueKind::Number, "ECMP inhibit", Family::Any,
     [](const PortObserveCfg& c) -> Text { return num(c.ecmpInhibit); }},
    {"tag", ValueKind::Number, "configured tag", Family::Any,
     [](const PortObserveCfg& c) -> Text { return num(c.cfgTag); }},
    {"hdr", ValueKind::Number, "header parameter", Family::Any,
     [](const PortObserveCfg& c) -> Text { return num(c.hdrParam); }},
};

// "out" is the port the resolution found, whereas "out" in kConfig is the interface the
// configuration demands; the record's copy of that demand is "cfg-out", and likewise "cfg-tag"
// beside "tag". The flags go through num() as held, so a value other than 0 or 1 would show as it
// is. The IPv6 next hop is written by sim::formatIpv6Key, not by v6() as the destination is.
const std::vector<Field<MirrorArp>> kRecord = {
    {"ob", ValueKind::Number, "observe index", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.obIndex); }},
    {"vr", ValueKind::Number, "VR id", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.vrId); }},
    {"type", ValueKind::Number, "ip type: 1 IPv4, 2 IPv6", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.ipType); }},
    {"dip", ValueKind::Address, "destination address", Family::V4,
     [](const MirrorArp& r) -> Text { return sim::formatIpv4(r.dipV4); }},
    {"dip", ValueKind::Address, "destination address", Family::V6,
     [](const MirrorArp& r) -> Text { return v6(r.dipV6); }},
    {"resolved", ValueKind::Flag, "1 when resolved", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.isResolved); }},
    {"out", ValueKind::Number, "out port", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.outIfIndex); }},
    {"nh", ValueKind::Address, "next-hop address", Family::V4,
     [](const MirrorArp& r) -> Text { return sim::formatIpv4(r.nhIpV4); }},
    {"nh", ValueKind::Address, "next-hop address", Family::V6,
     [](const MirrorArp& r) -> Text { return sim::formatIpv6Key(r.nhIpV6); }},
    {"nh-if", ValueKind::Number, "next hop's L3 interface", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.nhIfIndex); }},
    {"mac", ValueKind::Mac, "next-hop MAC", Family::Any,
     [](const MirrorArp& r) -> Text { return sim::formatMac(r.nhMac); }},
    {"vsi", ValueKind::Number, "VSI of the L3 interface", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.vsiIndex); }},
    {"tag", ValueKind::Number, "next-hop tag", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.nhTag); }},
    {"attr", ValueKind::Number, "next-hop attribute", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.nhAttr); }},
    {"direct", ValueKind::Flag, "1: direct route", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.isDirect); }},
    {"ecmp", ValueKind::Flag, "1: ECMP route", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.isEcmp); }},
    {"cfg-out", ValueKind::Number, "configured out interface", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.cfgOutIfIndex); }},
    {"cfg-tag", ValueKind::Number, "configured tag", Family::Any,
     [](const MirrorArp& r) -> Text { return num(r.cfgTag); }},
};

// All rows are for Any, which is why valuesOf() can pass Family::Any for this type and lose
// nothing. A row added for one family would not be shown until that call passed a real family.
const std::vector<Field<AibRes>> kAibPair = {
    {"ob", ValueKind::Number, "observe index (the main board stores its low 8 bits)", Family::Any,
     [](const AibRes& a) -> Text { return num(a.obIndex); }},
    {"vr", ValueKind::Number, "VR id (the main board stores 0)", Family::Any,
     [](const AibRes& a) -> Text { return num(a.vrId); }},
    {"aib2", ValueKind::Number, "aib2 id", Family::Any,
     [](const AibRes& a) -> Text { return num(a.aib2Id); }},
    {"aib2-ver", ValueKind::Number, "aib2 version", Family::Any,
     [](const AibRes& a) -> Text { return num(a.aib2Ver); }},
    {"aib1", ValueKind::Number, "aib1 id", Family::Any,
     [](const AibRes& a) -> Text { return num(a.aib1Id); }},
    {"aib1-ver", ValueKind::Number, "aib1 version", Family::Any,
     [](const AibRes& a) -> Text { return num(a.aib1Ver); }},
};

// Reuses the aib names of kAibPair with the same kinds, as kindOfField() knows one kind for a
// name. There is no "ob" or "vr" row, so the caller has to say which index and board a binding
// belongs to.
const std::vector<Field<AibPair>> kBinding = {
    {"aib2", ValueKind::Number, "bound aib2 id", Family::Any,
     [](const AibPair& a) -> Text { return num(a.aib2Id); }},
    {"aib2-ver", ValueKind::Number, "bound aib2 version", Family::Any,
     [](const AibPair& a) -> Text { return num(a.aib2Ver); }},
    {"aib1", ValueKind::Number, "bound aib1 id", Family::Any,
     [](const AibPair& a) -> Text { return num(a.aib1Id); }},
    {"aib1-ver", ValueKind::Number, "bound aib1 version", Family::Any,
     [](const AibPair& a) -> Text { return num(a.aib1Ver); }},
};

// The position of each row matters: kPort picks rows 1 ("out") to 13 ("aib1-ver") by number
// through ERSPAN_SIM_PORT_INFO. Inserting, removing or moving a row here shifts those numbers, and
// a port field would then read another field's value under its own name. The table must also stay
// above kPort, which copies kinds, meanings and families out of it while being constructed; tables
// in one file are constructed in order of definition.
const std::vector<Field<RouteInfoView>> kRouteInfo = {
    {"result", ValueKind::Code, "the answer's result code", Family::Any,
     [](const RouteInfoView& v) -> Text { return codeText(v.result); }},
    {"out", ValueKind::Number, "out port", Family::Any,
     [](const RouteInfoView& v) -> Text { return num(v.info.outIfIndex); }},
    {"vsi", ValueKind::Number, "VSI", Family::Any,
     [](const RouteInfoView& v) -> Text { return num(v.info.vsiIndex); }},
    {"ecmp", ValueKind::Flag, "1: ECMP route", Family::Any,
     [](const RouteInfoView& v) -> Text { return num(v.info.isEcmp); }},
    {"tag", ValueKind::Number, "next-hop tag", Family::Any,
     [](const RouteInfoView& v) -> Text { return num(v.info.nhTag); }},
    {"attr", ValueKind::Number, "next-hop attribute", Family::Any,
     [](const RouteInfoView& v) -> Text { return num(v.info.nhAttr); }},
    {"sip", ValueKind::Address, "source address", Family::V4,
     [](const RouteInfoView& v) -> Text { return sim::formatIpv4(v.info.sipV4); }},
    {"sip", ValueKind::Address, "source address", Family::V6,
     [](const RouteInfoView& v) -> Text { return v6(v.info.sipV6); }},
    {"dip", ValueKind::Address, "destination address", Family::V4,
     [](const RouteInfoView& v) -> Text { return sim::formatIpv4(v.info.dipV4); }},
    {"dip", ValueKind::Address, "destination address", Family::V6,
     [](const RouteInfoView& v) -> Text { return v6(v.info.dipV6); }},
    {"aib2", ValueKind::Number, "aib2 id", Family::Any,
     [](const RouteInfoView& v) -> Text { return num(v.info.aib2Id); }},
    {"aib2-ver", ValueKind::Number, "aib2 version, low 32 bits", Family::Any,
     [](const RouteInfoView& v) -> Text { return num(v.info.aib2VerLow); }},
    {"aib1", ValueKind::Number, "aib1 id", Family::Any,
     [](const RouteInfoView& v) -> Text { return num(v.info.aib1Id); }},
    {"aib1-ver", ValueKind::Number, "aib1 version, low 32 bits", Family::Any,
     [](const RouteInfoView& v) -> Text { return num(v.info.aib1VerLow); }},
};

// Lets a port row borrow a route-info reader. The port's result and info are wrapped in a
// temporary RouteInfoView, which is enough because the text returned owns its characters.
Text portInfo(const PortView& p, Text (*read)(const RouteInfoView&))
{
    // A port that was removed, or was never there, has no route info to show, so each field
    // borrowed from kRouteInfo is left out instead of showing leftover or zero values.
    if (p.port == nullptr || !p.port->programmed) {
        return std::nullopt;
    }
    return read(RouteInfoView{p.port->result, p.port->info, p.ipType});
}

// The route-info fields of a programmed port, read from what it was programmed with.
#define ERSPAN_SIM_PORT_INFO(name, index)                                                  \
    {                                                                                      \
        name, kRouteInfo[index].kind, kRouteInfo[index].meaning, kRouteInfo[index].family, \
            [](const PortView& p) -> Text { return portInfo(p, kRouteInfo[index].read); }  \
    }

// The rows differ in when they answer. "programmed", "programs" and "removals" do so even for a
// null port, so a port never programmed reads programmed=no programs=0 removals=0. "result" and
// "origin" need a port but not a programmed one, and the borrowed fields and "mac" need it
// programmed. The name given to ERSPAN_SIM_PORT_INFO is not checked against the row its number
// picks, so the two must be kept in step by hand; sip and dip take two numbers each, one per
// family.
const std::vector<Field<PortView>> kPort = {
    {"programmed", ValueKind::YesNo, "whether the hardware holds the port", Family::Any,
     [](const PortView& p) -> Text {
         return std::string(p.port != nullptr && p.port->programmed ? "yes" : "no");
     }},
    {"result", ValueKind::Code, "result of the last route-info query", Family::Any,
     [](const PortView& p) -> Text {
         // Tests only for a port, not for programmed, so the last query's code can still be read
         // while the hardware does not hold the port.
         return p.port == nullptr ? std::nullopt : Text(codeText(p.port->result));
     }},
    {"origin", ValueKind::Word, "what programmed it: add, \"non-dyn re-add\", \"dyn re-add\"",
     Family::Any,
     [](const PortView& p) -> Text { return p.port == nullptr ? Text() : Text(p.port->origin); }},
    {"programs", ValueKind::Number, "times programmed", Family::Any,
     [](const PortView& p) -> Text { return num(p.port == nullptr ? 0 : p.port->programCount); }},
    {"removals", ValueKind::Number, "times removed", Family::Any,
     [](const PortView& p) -> Text { return num(p.port == nullptr ? 0 : p.port->removeCount); }},
    ERSPAN_SIM_PORT_INFO("out", 1),
    ERSPAN_SIM_PORT_INFO("vsi", 2),
    ERSPAN_SIM_PORT_INFO("ecmp", 3),
    ERSPAN_SIM_PORT_INFO("tag", 4),
    ERSPAN_SIM_PORT_INFO("attr", 5),
    ERSPAN_SIM_PORT_INFO("sip", 6),
    ERSPAN_SIM_PORT_INFO("sip", 7),
    ERSPAN_SIM_PORT_INFO("dip", 8),
    ERSPAN_SIM_PORT_INFO("dip", 9),
    ERSPAN_SIM_PORT_INFO("aib2", 10),
    ERSPAN_SIM_PORT_INFO("aib2-ver", 11),
    ERSPAN_SIM_PORT_INFO("aib1", 12),
    ERSPAN_SIM_PORT_INFO("aib1-ver", 13),
    {"mac", ValueKind::Mac, "MAC of the encapsulation: the head's, else the stored record's",
     Family::Any,
     [](const PortView& p) -> Text {
         if (p.port == nullptr || !p.port->programmed) {
             return std::nullopt;
         }
         // The head is tried first and the record only when there is no head. With neither, the
         // field is left out, so a missing MAC cannot be mistaken for one made of zeros.
         if (p.head != nullptr) {
             return sim::formatMac(p.head->nhMac);
         }
         return p.record != nullptr ? Text(sim::formatMac(p.record->nhMac)) : Text();
     }},
};
#undef ERSPAN_SIM_PORT_INFO

// Has the same names as kRecord and kRouteInfo where the fields correspond, because a message that
// carries a head shows these rows as its own. "sip", "phase" and "hdr" are what the head has
// beyond a mirror-ARP record.
const std::vector<Field<ArpHeadMsg>> kHead = {
    {"ob", ValueKind::Number, "observe index", Family::Any,
     [](const ArpHeadMsg& h) -> Text { return num(h.obIndex); }},
    {"type", ValueKind::Number, "ip type: 1 IPv4, 2 IPv6", Family::Any,
     [](const ArpHeadMsg& h) -> Text { return num(h.ipType); }},
    {"sip", ValueKind::Address, "source address", Family::V4,
     [](const ArpHeadMsg& h) -> Text { return sim::formatIpv4(h.sipV4); }},
    {"sip", ValueKind::Address, "source address", Family::V6,
     [](const ArpHeadMsg& h) -> Text { return v6(h.sipV6); }},
    {"dip", ValueKind::Address, "destination address", Family::V4,
     [](const ArpHeadMsg& h) -> Text { return sim::formatIpv4(h.dipV4); }},
    {"dip", ValueKind::Address, "destination address", Family::V6,
     [](const ArpHeadMsg& h) -> Text { return v6(h.dipV6); }},
    {"mac", ValueKind::Mac, "next-hop MAC", Family::Any,
     [](const ArpHeadMsg& h) -> Text { return sim::formatMac(h.nhMac); }},
    {"vsi", ValueKind::Number, "VSI", Family::Any,
     [](const ArpHeadMsg& h) -> Text { return num(h.vsiIndex); }},
    {"attr", ValueKind::Number, "next-hop attribute", Family::Any,
     [](const ArpHeadMsg& h) -> Text { return num(h.nhAttr); }},
    {"phase", ValueKind::Number, "1 in the first send, 0 in the second", Family::Any,
     [](const ArpHeadMsg& h) -> Text { return num(h.syncPhase); }},
    {"hdr", ValueKind::Number, "header parameter", Family::Any,
     [](const ArpHeadMsg& h) -> Text { return num(h.hdrParam); }},
};

// Reads a message's raw bytes as a Record. The copy is by memcpy, so Record must be trivially
// copyable, and the message buffer need not be aligned for it. When the answer is false, out is
// left as the caller set it.
template <class Record>
bool carried(const sim::SyncMessage& m, Record& out)
{
    // The size has to match exactly, so a longer payload is refused as well as a shorter one. Size
    // is all that is compared: the caller must choose Record from the message's table id first, as
    // two records could be equally long.
    if (m.data.size() != sizeof(Record)) {
        return false;
    }
    std::memcpy(&out, m.data.data(), sizeof(Record));
    return true;
}

// These readers follow the message pointer without a test, so a SyncView must have its message set
// before it is read; the default is null.
const std::vector<Field<SyncView>> kSyncOwn = {
    {"id", ValueKind::Number, "table-sync id", Family::Any,
     [](const SyncView& s) -> Text { return num(s.message->tableId); }},
    {"from", ValueKind::Word, "sending board", Family::Any,
     [](const SyncView& s) -> Text { return s.message->from; }},
};

// The fields any sync message may show, as the parser and the help see them: its own two, then
// those of the records it can carry. A delete's key needs no list of its own, as its "ob" and "vr"
// are already among the record's.
std::vector<FieldDecl> syncDecls()
{
    std::vector<FieldDecl> out = declsOf(kSyncOwn);
    const auto add = [&](const std::vector<FieldDecl>& more) {
        for (const FieldDecl& f : more) {
            bool known = false;
            // Looks through everything gathered so far, including rows just added from the same
            // list, so one pass drops both a name's second family and a name shared between
            // records. The first one wins: "vsi" keeps kRecord's meaning, "VSI of the L3
            // interface", and the head's "VSI" is dropped.
            for (const FieldDecl& had : out) {
                known = known || had.name == f.name;
            }
            if (!known) {
                out.push_back(f);
            }
        }
    };
    add(declsOf(kRecord));
    add(declsOf(kAibPair));
    add(declsOf(kHead));
    return out;
}

// Names of a table once each (a field of two families is one name).
template <class T>
std::vector<FieldDecl> uniqueDecls(const std::vector<Field<T>>& table)
{
    // For kConfig this turns 13 rows into 11 names, as "dip" and "sip" have a row for each family.
    // The IPv4 row comes first, so its kind and meaning stand for both; a pair of rows should
    // therefore agree in these.
    std::vector<FieldDecl> out;
    for (const FieldDecl& f : declsOf(table)) {
        bool known = false;
        for (const FieldDecl& had : out) {
            known = known || had.name == f.name;
        }
        if (!known) {
            out.push_back(f);
        }
    }
    return out;
}

}  // namespace

// The pointer leads into the caller's list, so it holds only while that list lives unchanged; do
// not call this on a temporary and keep the result. If a name occurs twice, the first value is
// returned. Null means the field was left out, which is not the same as an empty value.
const std::string* find(const Values& values, std::string_view field)
{
    for (const auto& [name, value] : values) {
        if (name == field) {
            return &value;
        }
    }
    return nullptr;
}

std::string joined(const Values& values)
{
    std::string out;
    for (const auto& [name, value] : values) {
        // A space is what separates fields, so a value containing one is quoted: {"programmed",
        // "no"} and {"result", "0x0 ok"} become programmed=no result="0x0 ok". Nothing else causes
        // quoting, and an empty value leaves just the name and the equals sign.
        const bool spaced = value.find(' ') != std::string::npos;
        out += (out.empty() ? "" : " ") + name + "=" + (spaced ? "\"" + value + "\"" : value);
    }
    return out;
}

// The list is built on the first call and lives until the program ends, so references to its
// entries may be kept. That first call reads the tables above, so it must come after they are
// constructed and not from another file's static initialiser.
const std::vector<ThingDecl>& things()
{
    // Every value of Thing needs an entry here, since thingDecl() searches this list.
    // Configuration has to stay first, because thingDecl() falls back to the first entry.
    static const std::vector<ThingDecl> kThings = {
        {Thing::Config, "configuration",
         "an observe port's configuration, as observe add writes it", uniqueDecls(kConfig)},
        {Thing::Record, "mirror-ARP record", "the stored resolution of an observe index",
         uniqueDecls(kRecord)},
        {Thing::AibPair, "AIB pair record", "the stored aib2/aib1 pair of an observe index",
         uniqueDecls(kAibPair)},
        {Thing::Binding, "binding", "the AIB pair bound to an observe index on a board",
         uniqueDecls(kBinding)},
        {Thing::Port, "programmed port", "what a board's hardware holds for an observe port",
         uniqueDecls(kPort)},
        {Thing::RouteInfo, "route info", "the library's answer to a route-info query",
         uniqueDecls(kRouteInfo)},
        {Thing::Head, "encapsulation head", "the head announced by table-sync 21",
         uniqueDecls(kHead)},
        {Thing::Sync, "table-sync message",
         "a message between boards and the fields of the record it carries", syncDecls()},
    };
    return kThings;
}

namespace {

// The fields of the views that have no table of their own (show boards,
// aibs, records' dynamic resources, route get, explain, show diff, sync
// counts, reports, memory), by name.
const std::vector<FieldDecl> kViewFields = {
    {"board", ValueKind::Word, ""},
    {"mmb", ValueKind::Number, ""},
    {"smb-or-cmb", ValueKind::Number, ""},
    {"lpu", ValueKind::Number, ""},
    {"dyn-alloc", ValueKind::Number, ""},
    {"capacity", ValueKind::Number, ""},
    {"capacity-code", ValueKind::Number, ""},
    {"aib1-flag", ValueKind::Number, ""},
    {"kind", ValueKind::Word, ""},
    {"id", ValueKind::Number, ""},
    {"ver", ValueKind::Number, ""},
    {"owner", ValueKind::Number, ""},
    {"res", ValueKind::Number, ""},
    {"bitmap", ValueKind::Number, ""},
    {"mirror", ValueKind::Number, ""},
    {"bytes", ValueKind::Number, ""},
    {"count", ValueKind::Number, ""},
    {"prefix", ValueKind::Word, ""},
    {"length", ValueKind::Number, ""},
    {"hops", ValueKind::Number, ""},
    {"via", ValueKind::Address, ""},
    {"dev", ValueKind::Number, ""},
    {"valid", ValueKind::Flag, ""},
    {"nh-kind", ValueKind::Number, ""},
    {"ip", ValueKind::Address, ""},
    {"port", ValueKind::Number, ""},
    {"up", ValueKind::YesNo, ""},
    {"if", ValueKind::Number, ""},
    {"erspan", ValueKind::YesNo, ""},
    {"family", ValueKind::Word, ""},
    {"fake", ValueKind::YesNo, ""},
    {"usable", ValueKind::YesNo, ""},
    {"host", ValueKind::YesNo, ""},
    {"neighbour", ValueKind::Word, ""},
    {"link", ValueKind::Word, ""},
    {"by", ValueKind::Word, ""},
    {"table-sync", ValueKind::Number, ""},
    {"written-at", ValueKind::Number, ""},
    {"sent-at", ValueKind::Number, ""},
    {"state", ValueKind::Word, ""},
    {"differs", ValueKind::Word, ""},
    {"thing", ValueKind::Word, ""},
    {"field", ValueKind::Word, ""},
    {"first", ValueKind::Word, ""},
    {"other", ValueKind::Word, ""},
    {"first-board", ValueKind::Word, ""},
    {"other-board", ValueKind::Word, ""},
    {"level", ValueKind::Number, ""},
    {"code", ValueKind::Code, ""},
    {"text", ValueKind::Word, ""},
    {"outstanding", ValueKind::Number, ""},
    {"current-bytes", ValueKind::Number, ""},
    {"peak", ValueKind::Number, ""},
    {"peak-bytes", ValueKind::Number, ""},
    {"allocations", ValueKind::Number, ""},
    {"frees", ValueKind::Number, ""},
    {"errors", ValueKind::Number, ""},
    {"size", ValueKind::Number, ""},
    {"at", ValueKind::Word, ""},
    {"line", ValueKind::Number, ""},
    {"error", ValueKind::Word, ""},
    {"held", ValueKind::Number, ""},
    {"dropped", ValueKind::Number, ""},
    {"ticks", ValueKind::Number, ""},
    {"deleted", ValueKind::YesNo, ""},
    {"outages", ValueKind::Number, ""},
    {"injected", ValueKind::Number, ""},
    {"fired", ValueKind::Number, ""},
    {"times", ValueKind::Number, ""},
    {"spent", ValueKind::YesNo, ""},
    {"until-next", ValueKind::YesNo, ""},
    {"due-tick", ValueKind::Number, ""},
    {"index", ValueKind::Number, ""},
    {"verdict", ValueKind::Word, ""},
    {"accepted", ValueKind::YesNo, ""},
    {"applied", ValueKind::Number, ""},
    {"resyncs", ValueKind::Number, ""},
};

}  // namespace

// The pointer leads into a map that is built once and not changed afterwards, so it stays valid
// for the rest of the program.
const ValueKind* kindOfField(std::string_view name)
{
    static const std::map<std::string_view, ValueKind> kKinds = [] {
        std::map<std::string_view, ValueKind> kinds;
        // The order of the three loops is the order of precedence: emplace() leaves an existing
        // name alone, so a thing's field wins over a view's, and a view's over a fault's. A view
        // field that reuses a name with another kind would be ignored without notice, so give it a
        // name of its own.
        for (const ThingDecl& t : things()) {
            for (const FieldDecl& f : t.fields) {
                kinds.emplace(f.name, f.kind);
            }
        }
        for (const FieldDecl& f : kViewFields) {
            kinds.emplace(f.name, f.kind);
        }
        // show bus counts the faults injected by kind, under the kind's name.
        for (const auto& row : sim::kSyncFaultNames) {
            // The map's keys are views, not copies, so the names in the fault table must live as
            // long as the program does.
            kinds.emplace(row.name, ValueKind::Number);
        }
        return kinds;
    }();
    const auto found = kKinds.find(name);
    return found == kKinds.end() ? nullptr : &found->second;
}

const ThingDecl& thingDecl(Thing thing)
{
    for (const ThingDecl& t : things()) {
        if (t.thing == thing) {
            return t;
        }
    }
    // Reached only when a Thing has no entry in things(). A new value without one would quietly be
    // described as a configuration.
    return things().front();
}

// A configuration whose type is neither IPv4 nor IPv6 still shows its numbers, but no "dip" or
// "sip".
Values valuesOf(const PortObserveCfg& cfg)
{
    return read(kConfig, cfg, familyOf(cfg.ipType));
}

Values valuesOf(const MirrorArp& rec)
{
    return read(kRecord, rec, familyOf(rec.ipType));
}

Values valuesOf(const AibRes& res)
{
    return read(kAibPair, res, Family::Any);
}

Values valuesOf(const AibPair& pair)
{
    return read(kBinding, pair, Family::Any);
}

// The family comes from the view's ipType, which the caller fills from the configuration. Left at
// its default of 0 the port would show no addresses, even when programmed.
Values valuesOf(const PortView& port)
{
    return read(kPort, port, familyOf(port.ipType));
}

Values valuesOf(const RouteInfoView& info)
{
    // A failed query shows its code alone, so that whatever is in info is not read as an answer.
    // The port's fields do not pass through here: they read the same rows by whether the port is
    // programmed, not by its result.
    if (info.result != 0) {
        return {{"result", codeText(info.result)}};
    }
    return read(kRouteInfo, info, familyOf(info.ipType));
}

Values valuesOf(const ArpHeadMsg& head)
{
    return read(kHead, head, familyOf(head.ipType));
}

// Shows the message's own fields first, then those of the record inside, told by table id. No name
// in kSyncOwn is also used by a carried record, so appending one list to the other makes no
// duplicates.
Values valuesOf(const SyncView& sync)
{
    Values out = read(kSyncOwn, sync, Family::Any);
    const sim::SyncMessage& m = *sync.message;
    // One empty record of each kind a message may carry; at most one gets filled, by the branch
    // whose id and size both fit.
    MirrorArp rec{};
    MirrorKey key{};
    AibRes res{};
    ArpHeadMsg head{};
    Values more;
    // Add and refresh carry the same whole record, so they share a branch. The id is tested before
    // carried() runs, so a payload is not copied into a type that its id does not call for.
    if ((m.tableId == ERSPAN_SYNC_ARP_ADD || m.tableId == ERSPAN_SYNC_ARP_REFRESH) &&
        carried(m, rec)) {
        // A delete carries only the key, for which there is no table, so its two fields are
        // written out here under the names the record uses. A type or destination is not shown for
        // it.
        more = valuesOf(rec);
    } else if (m.tableId == ERSPAN_SYNC_ARP_DEL && carried(m, key)) {
        more = {{"ob", num(key.obIndex)}, {"vr", num(key.vrId)}};
    } else if ((m.tableId == ERSPAN_SYNC_AIB_ADD || m.tableId == ERSPAN_SYNC_AIB_DEL) &&
               carried(m, res)) {
        more = valuesOf(res);
    } else if (m.tableId == ERSPAN_SYNC_ARP_HEAD && carried(m, head)) {
        more = valuesOf(head);
    } else {
        // Taken for an id that is not decoded here and also for a known id whose payload has the
        // wrong size, so a size that does not fit shows up as "bytes" in place of the record's
        // fields. The name is declared in kViewFields, not in syncDecls().
        more = {{"bytes", num(m.data.size())}};
    }
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// Narrower unsigned fields widen without change. A negative argument would wrap, -1 giving
// 18446744073709551615, so signed values need care before they come here.
std::string num(uint64_t value)
{
    return std::to_string(value);
}

std::string counted(uint64_t count, std::string_view one, std::string_view many)
{
    // Only exactly 1 takes the singular, so zero is plural. counted(0, "next hop") gives "0 next
    // hops", and counted(3, "delivery", "deliveries") gives "3 deliveries", where adding an "s"
    // would be wrong.
    const std::string noun = count == 1     ? std::string(one)
                             : many.empty() ? std::string(one) + "s"
                                            : std::string(many);
    return num(count) + " " + noun;
}

// Hex comes first, then the name if the code has one; a code without a row stays bare hex. A named
// code contains a space, so joined() puts it in quotes.
std::string codeText(uint64_t code)
{
    // The comparison is over all 64 bits: 0xffffffff is an "unexpected failure", but the same -1
    // widened to 0xffffffffffffffff matches no row and is shown as hex only.
    static const std::vector<std::pair<uint64_t, const char*>> kNames = {
        {sim::code::kOk, "ok"},
        {1, "failed"},
        {sim::code::kAibShort, "AIB resources short"},
        {sim::code::kNotFound, "no record"},
        {sim::code::kNullArgument, "null argument"},
        {sim::code::kNoNeighbour, "no neighbour"},
        {sim::code::kNoVsi, "no VSI"},
        {sim::code::kNoSuchItem, "no such capacity item"},
        {sim::code::kNoMirrorId, "no mirror id"},
        {sim::code::kAibUnknown, "AIB not known"},
        {sim::code::kAibHeldTwice, "AIB held twice"},
        {sim::code::kAibBadRequest, "bad AIB request"},
        {sim::code::kQueueFull, "queue full"},
        {sim::code::kQueueBadMessage, "bad queue message"},
        {0xFFFFFFFFu, "unexpected failure"},
    };
    // The longest text is "0x", 16 digits and the ending zero, 19 characters in all, so a 64-bit
    // code is not cut short.
    char hex[24];
    // The cast is needed because %llx expects unsigned long long, while uint64_t is unsigned long
    // on some platforms.
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(code));
    for (const auto& [value, name] : kNames) {
        if (value == code) {
            return std::string(hex) + " " + name;
        }
    }
    return hex;
}

// Unlike familyOf(), which folds everything but IPv4 and IPv6 into Any, this keeps such types
// apart: an unrecognised 9 reads "type 9", so a bad value in a configuration or record can be
// seen.
std::string familyName(uint32_t ipType)
{
    if (ipType == ERSPAN_IP_TYPE_V4) {
        return "ipv4";
    }
    if (ipType == ERSPAN_IP_TYPE_V6) {
        return "ipv6";
    }
    return ipType == ERSPAN_IP_TYPE_NONE ? "none" : "type " + num(ipType);
}

}  // namespace erspan_sim
