// SPDX-License-Identifier: Apache-2.0
// Building the rows.
#include "agent_rows.h"

#include <arpa/inet.h>

#include "sim/addr.h"

namespace erspan_agent {

// Builds the JSON rows that describe ports, copies, stored records, AIB pairs, mirror sessions,
// counters and routes. The rows are returned by value and keep the order in which their keys are
// set. Some are plain conversions of a struct, while the observe, session and route rows also ask
// the agent's kernel side for interface names or indexes, and the first two look into its data
// plane. Keys without a meaningful value are mostly left out, so a reader should test for a key
// before using it.
std::string addressText(const uint8_t* bytes, bool v6)
{
    // Zeroed first, so a failed conversion yields an empty string and not leftover bytes. The size
    // fits the longest IPv6 text, which also covers IPv4.
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes, text, sizeof text);
    return text;
}

Row portViewRow(const PortView& v, const std::function<std::string(uint32_t)>& nameOf)
{
    Row row;
    row["ob"] = v.obIndex;
    row["dip"] = v.dip;
    row["resolved"] = v.resolved;
    row["programmed"] = v.programmed;
    // Where the port goes is known only after resolution, so an unresolved row ends with the
    // "programmed" flag. Readers should look at "resolved" before they read the rest.
    if (v.resolved) {
        row["out"] = v.outIfIndex;
        row["out-dev"] = nameOf(v.outIfIndex);
        row["nh"] = v.nextHop;
        row["nh-if"] = v.l3IfIndex;
        row["nh-dev"] = nameOf(v.l3IfIndex);
        row["mac"] = v.mac;
        row["vsi"] = v.vsi;
        row["tag"] = v.tag;
        row["direct"] = v.direct;
        row["ecmp"] = v.ecmp;
    }
    return row;
}

Row copiesRow(const erspan_linux::CopyTarget& t, const std::function<std::string(uint32_t)>& nameOf)
{
    Row row;
    row["sending"] = t.outIfIndex != 0;
    if (t.outIfIndex != 0) {
        row["out"] = t.outIfIndex;
        row["out-dev"] = nameOf(t.outIfIndex);
        row["src-mac"] = sim::formatMac(t.srcMac.data());
        row["dst-mac"] = sim::formatMac(t.dstMac.data());
        row["vlan"] = t.vlan;
        row["sip"] = addressText(t.src.data(), t.v6);
        row["dip"] = addressText(t.dst.data(), t.v6);
    }
    // Set outside the condition: ttl and dscp belong to the row even while nothing is sent.
    row["ttl"] = t.ttl;
    row["dscp"] = t.dscp;
    return row;
}

Row observeRow(Agent& agent, const PortObserveCfg& cfg)
{
    const auto nameOf = [&](uint32_t ifIndex) { return agent.kernel().interfaceName(ifIndex); };
    Row row = portViewRow(viewOf(cfg), nameOf);
    const bool v6 = cfg.ipType == ERSPAN_IP_TYPE_V6;
    row["sip"] = v6 ? sim::formatIpv6(cfg.sipV6) : sim::formatIpv4(cfg.sipV4);
    // Without a data plane the row has no "copies" key at all. With one, a port that has no
    // programmed entry is shown through a default target, so the key is still there.
    if (erspan_linux::DataPlane* dp = agent.dataPlane()) {
        const auto found = dp->programmed().find(cfg.obIndex);
        row["copies"] = copiesRow(
            found == dp->programmed().end() ? erspan_linux::CopyTarget{} : found->second, nameOf);
    }
    return row;
}

Row recordRow(const MirrorArp& r)
{
    // The record has separate IPv4 and IPv6 fields for the destination and the next hop, and the
    // type decides which pair is read.
    const bool v6 = r.ipType == ERSPAN_IP_TYPE_V6;
    Row row;
    row["ob"] = r.obIndex;
    row["vr"] = r.vrId;
    row["type"] = r.ipType;
    row["dip"] = v6 ? sim::formatIpv6(r.dipV6) : sim::formatIpv4(r.dipV4);
    // The record's flags are numbers; comparing with 0 makes them JSON true or false, as in the
    // port rows.
    row["resolved"] = r.isResolved != 0;
    row["out"] = r.outIfIndex;
    row["nh"] = v6 ? sim::formatIpv6Key(r.nhIpV6) : sim::formatIpv4(r.nhIpV4);
    row["nh-if"] = r.nhIfIndex;
    row["mac"] = sim::formatMac(r.nhMac);
    row["vsi"] = r.vsiIndex;
    row["tag"] = r.nhTag;
    row["attr"] = r.nhAttr;
    row["direct"] = r.isDirect != 0;
    row["ecmp"] = r.isEcmp != 0;
    row["cfg-out"] = r.cfgOutIfIndex;
    row["cfg-tag"] = r.cfgTag;
    return row;
}

Row aibRow(const AibRes& a)
{
    Row row;
    row["ob"] = a.obIndex;
    row["vr"] = a.vrId;
    row["aib2"] = a.aib2Id;
    row["aib2-ver"] = a.aib2Ver;
    row["aib1"] = a.aib1Id;
    row["aib1-ver"] = a.aib1Ver;
    return row;
}

// Starts from the configured statement and compares it with what runs now. The interface is looked
// up by name on each call, so its index is current, and a missing interface gives a row without
// "if".
Row sessionRow(Agent& agent, const MirrorStmt& m)
{
    Row row;
    row["dev"] = m.ifName;
    erspan_linux::KernelLink link;
    if (erspan_linux::getLinkByName(agent.kernel().netlink(), m.ifName, link) == 0) {
        row["if"] = link.ifIndex;
    }
    row["ob"] = m.obIndex;
    row["dir"] = dirsName(m.dirs);
    // The order of the tests matters: link is filled only if the lookup succeeded, which the
    // presence of "if" records, and the data plane may be null.
    row["copying"] = agent.dataPlane() != nullptr && row.contains("if") &&
                     agent.dataPlane()->sessions().count(link.ifIndex) != 0;
    return row;
}

Row countersRow(const std::string& of, uint32_t id, const std::string& name,
                const erspan_linux::CopyStats& c)
{
    Row row;
    row["of"] = of;
    // The same id goes under a different key: an observe index as "ob", otherwise an interface
    // index as "if" beside its name.
    if (of == "observe") {
        row["ob"] = id;
    } else {
        row["dev"] = name;
        row["if"] = id;
    }
    row["sent"] = c.sent;
    row["bytes"] = c.bytes;
    row["truncated"] = c.truncated;
    row["dropped"] = c.dropped();
    row["dropped-unresolved"] = c.dropUnresolved;
    row["dropped-too-big"] = c.dropTooBig;
    row["dropped-no-room"] = c.dropNoRoom;
    return row;
}

Row routeRow(Agent& agent, const erspan_linux::KernelRoute& route)
{
    Row row;
    row["prefix"] = erspan_linux::formatIp(route.prefix) + "/" + std::to_string(route.prefixLength);
    row["table"] = route.table;
    row["direct"] = route.direct();
    // Made an array up front, so a route without next hops shows [] and not null.
    Row hops = Row::array();
    for (const erspan_linux::KernelNextHop& nh : route.nextHops) {
        Row hop;
        // A next hop without a gateway is reached directly on its interface; "nh" is then absent.
        if (nh.hasGateway) {
            hop["nh"] = erspan_linux::formatIp(nh.gateway);
        }
        hop["nh-if"] = nh.ifIndex;
        hop["nh-dev"] = agent.kernel().interfaceName(nh.ifIndex);
        hop["usable"] = nh.usable();
        hop["dead"] = nh.dead;
        hop["linkdown"] = nh.linkDown;
        hop["other-family"] = nh.otherFamily;
        hops.push_back(hop);
    }
    row["next-hops"] = hops;
    return row;
}

}  // namespace erspan_agent
