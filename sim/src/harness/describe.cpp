// SPDX-License-Identifier: Apache-2.0
// Readable text of the records.
#include "sim/describe.h"

#include <cstring>

#include "sim/addr.h"

namespace sim {
namespace {

// Turns records into one-line text, mostly for the journal. Each describe overload joins named
// fields through the small helpers for numbers, keys and addresses. describeSync starts from raw
// message bytes, picks the record type by table id and passes it to the matching overload. Nothing
// here changes a record or looks anything up, so the text shows just what the record holds.
std::string num(uint64_t value)
{
    return std::to_string(value);
}

std::string destination(uint32_t ipType, uint32_t dipV4, const uint8_t dipV6[16])
{
    // Type 1 reads the IPv4 field and type 2 the IPv6 one. Any other type gives "-", so a stale
    // address in either field is not shown as a destination.
    if (ipType == 1) {
        return formatIpv4(dipV4);
    }
    return ipType == 2 ? formatIpv6(dipV6) : std::string("-");
}

template <class Record>
bool readRecord(const Bytes& data, Record& out)
{
    // The size must match exactly, as a shorter buffer would be read past its end. The bytes are
    // copied rather than cast because the buffer need not be aligned for the record.
    if (data.size() != sizeof(Record)) {
        return false;
    }
    std::memcpy(&out, data.data(), sizeof(Record));
    return true;
}

}  // namespace

std::string keyText(const MirrorKey& key)
{
    // Virtual router first, then observe index: vrId 0 and obIndex 3 give "(0,3)".
    return "(" + num(key.vrId) + "," + num(key.obIndex) + ")";
}

std::string describe(const PortObserveCfg& cfg)
{
    // The source address has two cases where the destination has three: with ipType 0 the line
    // shows dip=- but still prints the IPv6 source field.
    const bool v4 = cfg.ipType == 1;
    return "key=" + keyText(MirrorKey{cfg.vrId, cfg.obIndex}) + " ipType=" + num(cfg.ipType) +
           " vrf=" + num(cfg.vrfIndex) + " dip=" + destination(cfg.ipType, cfg.dipV4, cfg.dipV6) +
           " sip=" + (v4 ? formatIpv4(cfg.sipV4) : formatIpv6(cfg.sipV6)) +
           " outIf=" + num(cfg.outIfIndex) + " ecmpMark=" + num(cfg.ecmpMark) +
           " ecmpInhibit=" + num(cfg.ecmpInhibit) + " tag=" + num(cfg.cfgTag);
}

std::string describe(const MirrorArp& rec)
{
    // The fallback here is IPv4: only type 2 prints the IPv6 next hop, so a record with type 0
    // shows its nhIpV4 field.
    const std::string nh = rec.ipType == 2 ? formatIpv6Key(rec.nhIpV6) : formatIpv4(rec.nhIpV4);
    return "key=" + keyText(MirrorKey{rec.vrId, rec.obIndex}) + " ipType=" + num(rec.ipType) +
           " dip=" + destination(rec.ipType, rec.dipV4, rec.dipV6) +
           " resolved=" + num(rec.isResolved) + " out=" + num(rec.outIfIndex) +
           " nhIf=" + num(rec.nhIfIndex) + " nh=" + nh + " mac=" + formatMac(rec.nhMac) +
           " vsi=" + num(rec.vsiIndex) + " tag=" + num(rec.nhTag) + " attr=" + num(rec.nhAttr) +
           " direct=" + num(rec.isDirect) + " ecmp=" + num(rec.isEcmp) +
           " cfgOut=" + num(rec.cfgOutIfIndex) + " cfgTag=" + num(rec.cfgTag);
}

std::string describe(const AibRes& res)
{
    return "key=" + keyText(MirrorKey{res.vrId, res.obIndex}) + " aib2=" + num(res.aib2Id) + "/v" +
           num(res.aib2Ver) + " aib1=" + num(res.aib1Id) + "/v" + num(res.aib1Ver);
}

std::string describe(const AibPair& pair)
{
    return "aib2=" + num(pair.aib2Id) + "/v" + num(pair.aib2Ver) + " aib1=" + num(pair.aib1Id) +
           "/v" + num(pair.aib1Ver);
}

std::string describe(const ArpHeadMsg& head)
{
    // Type 1 selects the IPv4 fields for both addresses; every other value prints the IPv6 ones,
    // with no "-" case.
    const bool v4 = head.ipType == 1;
    return "ob=" + num(head.obIndex) + " ipType=" + num(head.ipType) +
           " sip=" + (v4 ? formatIpv4(head.sipV4) : formatIpv6(head.sipV6)) +
           " dip=" + (v4 ? formatIpv4(head.dipV4) : formatIpv6(head.dipV6)) +
           " mac=" + formatMac(head.nhMac) + " vsi=" + num(head.vsiIndex) +
           " attr=" + num(head.nhAttr) + " phase=" + num(head.syncPhase) +
           " hdr=" + num(head.hdrParam);
}

std::string describe(const RouteInfo& info)
{
    // No address type is consulted here, so the addresses of both families are printed. Fields
    // that were not filled in show whatever the caller put there beforehand. The versions printed
    // are the low parts held in this record, which need not equal the full versions shown for an
    // AibRes.
    return "out=" + num(info.outIfIndex) + " tag=" + num(info.nhTag) +
           " vsi=" + num(info.vsiIndex) + " ecmp=" + num(info.isEcmp) +
           " attr=" + num(info.nhAttr) + " sipV4=" + formatIpv4(info.sipV4) +
           " dipV4=" + formatIpv4(info.dipV4) + " sipV6=" + formatIpv6(info.sipV6) +
           " dipV6=" + formatIpv6(info.dipV6) + " aib2=" + num(info.aib2Id) + "/v" +
           num(info.aib2VerLow) + " aib1=" + num(info.aib1Id) + "/v" + num(info.aib1VerLow);
}

std::string describe(const ArpEntry& entry)
{
    // Family 1 is a neighbour discovery entry and uses the whole address; for any other value only
    // the first word of ipAddr is printed, as IPv4.
    const bool nd = entry.family == 1;
    return std::string(nd ? "nd" : "arp") + " vr=" + num(entry.vrId) +
           " vrf=" + num(entry.vrfIndex) + " if=" + num(entry.ifIndex) +
           " ip=" + (nd ? formatIpv6Key(entry.ipAddr) : formatIpv4(entry.ipAddr[0])) +
           " mac=" + formatMac(entry.mac) + " type=" + num(entry.arpType) +
           " out=" + num(entry.outIfIndex) + " tag=" + num(entry.tag) +
           " ndFlags=" + num(entry.ndFlags) + " attr=" + num(entry.attr);
}

std::string describe(const NdMissData& data)
{
    return "vr=" + num(data.vrId) + " vrf=" + num(data.vrfIndex) + " if=" + num(data.ifIndex) +
           " ip=" + formatIpv6Key(data.ipAddr);
}

std::string describe(const DynResource& res)
{
    return "type=" + num(res.resType) + " res=" + num(res.resIndex) +
           " bitmap=" + num(res.obBitmap) + " mirrorId=" + num(res.mirrorId);
}

std::string describe(const AibRecord& aib)
{
    // Every kind other than kAib2 is printed as aib1.
    return std::string(aib.kind == kAib2 ? "aib2" : "aib1") + " id=" + num(aib.id) +
           " ver=" + num(aib.version) + " owner=" + num(aib.owner);
}

std::string describe(const ProgrammedPort& port)
{
    // The route info is left out when the port is not programmed; the last result code is shown
    // instead.
    if (!port.programmed) {
        return "not programmed (last answer " + num(port.result) + ")";
    }
    return "programmed by " + port.origin + ": " + describe(port.info);
}

std::string describeSync(uint32_t tableId, const Bytes& data)
{
    MirrorArp rec{};
    MirrorKey key{};
    AibRes res{};
    ArpHeadMsg head{};
    // Ids 2 and 4 carry a full record, 3 just a key, 5 and 6 an AIB pair and 21 a head. A known id
    // with a payload of the wrong size falls through to the byte count at the end, as an unknown
    // id does: 10 bytes under id 3 can never be misread as a key of another size.
    if ((tableId == 2 || tableId == 4) && readRecord(data, rec)) {
        return describe(rec);
    }
    if (tableId == 3 && readRecord(data, key)) {
        return "key=" + keyText(key);
    }
    if ((tableId == 5 || tableId == 6) && readRecord(data, res)) {
        return describe(res);
    }
    if (tableId == 21 && readRecord(data, head)) {
        return describe(head);
    }
    return num(data.size()) + " bytes";
}

}  // namespace sim
