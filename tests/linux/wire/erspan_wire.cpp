// SPDX-License-Identifier: Apache-2.0
// Decoding an ERSPAN copy layer by layer; each layer checks its own length
// before it reads, and says what was wrong when it refuses.
#include "erspan_wire.h"

#include <arpa/inet.h>

#include <cstdio>

namespace erspan_wire {
namespace {

// Turns the bytes of one frame into an ErspanCopy by moving a cursor through outer Ethernet, IPv4
// or IPv6, GRE, ERSPAN type II or III and the mirrored frame. decodeErspan runs the steps in that
// order; each header step expects the cursor at its own header and leaves it just behind. The IP
// step also pulls the cursor's end in to the end of the datagram, so later steps cannot take
// trailing padding for data. The first step that fails writes its reason and the whole decode
// gives nullopt, so a half-filled copy never reaches the caller.
constexpr uint16_t kEtherVlan = 0x8100;
constexpr uint16_t kEtherIpv4 = 0x0800;
constexpr uint16_t kEtherIpv6 = 0x86DD;
constexpr uint8_t kIpProtoGre = 47;
constexpr size_t kEthernetHeader = 14;

// The frame and how far the decoder has read.
struct Cursor {
    // A reference, so the frame must outlive the cursor; decodeErspan keeps the cursor local for
    // that reason.
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    size_t end = 0;  // the IP datagram's end once known, the frame's before

    // Unsigned: if at ever passed end this would wrap to a huge count and need() would let
    // everything through. Hence the steps check with need() before they advance.
    size_t left() const { return end - at; }
    // Offsets count from the cursor, not from the frame's start, and nothing is bounds-checked
    // here: call need() for the range first.
    uint8_t u8(size_t off) const { return bytes[at + off]; }
    uint16_t u16(size_t off) const
    {
        return static_cast<uint16_t>((bytes[at + off] << 8) | bytes[at + off + 1]);
    }
    uint32_t u32(size_t off) const
    {
        // The cast comes before the shift because a uint16_t promotes to signed int, where a high
        // half of 0x8000 or more would not fit after shifting by 16.
        return (static_cast<uint32_t>(u16(off)) << 16) | u16(off + 2);
    }
};

bool refuse(std::string* why, const std::string& reason)
{
    // Returning false lets a step end with "return refuse(...)"; a null why just loses the text.
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

bool need(const Cursor& c, size_t n, const char* what, std::string* why)
{
    // Only compares and never advances, so a step may call it twice from the same place, first for
    // the fixed part and then for the options.
    if (c.left() >= n) {
        return true;
    }
    return refuse(why, std::string(what) + ": " + std::to_string(c.left()) + " bytes left, " +
                           std::to_string(n) + " needed");
}

Mac macAt(const std::vector<uint8_t>& bytes, size_t at)
{
    Mac mac{};
    for (size_t i = 0; i < mac.size(); ++i) {
        mac[i] = bytes[at + i];
    }
    return mac;
}

std::string addressText(int family, const std::vector<uint8_t>& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    return inet_ntop(family, address.data(), text, sizeof text) != nullptr ? text : "";
}

std::string hex16(uint16_t value)
{
    // "0x", four digits and the terminator take 7 of the 8 bytes.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

bool decodeEthernet(Cursor& c, std::optional<uint16_t> strippedTci, ErspanCopy& copy,
                    uint16_t& etherType, std::string* why)
{
    if (!need(c, kEthernetHeader, "outer Ethernet header", why)) {
        return false;
    }
    copy.outerDst = macAt(c.bytes, 0);
    copy.outerSrc = macAt(c.bytes, 6);
    etherType = c.u16(12);
    c.at += kEthernetHeader;
    // Set before the tag test so that a frame with no tag in its bytes still reports the one the
    // caller passed, or nullopt.
    copy.outerVlanTci = strippedTci;
    if (etherType != kEtherVlan) {
        return true;
    }
    if (strippedTci) {
        return refuse(why, "a second outer VLAN tag besides the one the kernel stripped");
    }
    if (!need(c, 4, "outer 802.1Q tag", why)) {
        return false;
    }
    // The 0x8100 was already consumed as the EtherType, so the cursor is at the TCI: for 81 00 60
    // 64 08 00 this reads 0x6064, and the next line the real EtherType 0x0800.
    copy.outerVlanTci = c.u16(0);
    etherType = c.u16(2);
    c.at += 4;
    if (etherType == kEtherVlan) {
        return refuse(why, "two outer VLAN tags");
    }
    return true;
}

uint16_t ipv4HeaderSum(const Cursor& c, size_t length)
{
    // The sum includes the checksum field itself, so an intact header folds to 0xFFFF. The length
    // is a multiple of 4 and at most 60, so the pairs come out even and 30 words cannot overflow
    // 32 bits.
    uint32_t sum = 0;
    for (size_t off = 0; off < length; off += 2) {
        sum += c.u16(off);
    }
    // Adds the carries back in: a sum of 0x2FFFD becomes 0xFFFD + 2 = 0xFFFF.
    while (sum > 0xFFFF) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(sum);
}

bool decodeIpv4(Cursor& c, ErspanCopy& copy, std::string* why)
{
    if (!need(c, 20, "IPv4 header", why)) {
        return false;
    }
    const uint8_t versionIhl = c.u8(0);
    if ((versionIhl >> 4) != 4) {
        return refuse(why, "IPv4 header with version " + std::to_string(versionIhl >> 4));
    }
    // The low four bits count 4-byte words: 0x45 gives 5 * 4 = 20, while 0x44 gives 16 and is
    // refused.
    const size_t headerLength = (versionIhl & 0x0Fu) * 4u;
    if (headerLength < 20) {
        return refuse(why, "IPv4 header length " + std::to_string(headerLength) + " under 20");
    }
    if (!need(c, headerLength, "IPv4 header with options", why)) {
        return false;
    }
    const uint16_t total = c.u16(2);
    // The lower bound matters as much as the upper: a total below the header length would put end
    // before at once the cursor advances.
    if (total < headerLength || total > c.left()) {
        return refuse(why, "IPv4 total length " + std::to_string(total) + " against " +
                               std::to_string(c.left()) + " bytes in the frame");
    }
    const uint16_t fragment = c.u16(6);
    // The mask covers the more-fragments bit and the 13-bit offset but leaves out DF (0x4000), so
    // an ordinary unfragmented packet with DF set passes.
    if ((fragment & 0x3FFFu) != 0) {
        return refuse(why, "IPv4 fragment (flags and offset " + hex16(fragment) + ")");
    }
    if (c.u8(9) != kIpProtoGre) {
        return refuse(why, "IPv4 protocol " + std::to_string(c.u8(9)) + ", not GRE (47)");
    }
    copy.family = Family::ipv4;
    copy.ipv4HeaderLength = static_cast<uint8_t>(headerLength);
    copy.dscp = static_cast<uint8_t>(c.u8(1) >> 2);
    copy.ecn = static_cast<uint8_t>(c.u8(1) & 3u);
    copy.ipLength = total;
    copy.ipv4Id = c.u16(4);
    copy.df = (fragment & 0x4000u) != 0;
    copy.ttl = c.u8(8);
    copy.ipv4Checksum = c.u16(10);
    copy.ipv4ChecksumValid = ipv4HeaderSum(c, headerLength) == 0xFFFF;
    copy.srcBytes.assign(c.bytes.begin() + static_cast<std::ptrdiff_t>(c.at + 12),
                         c.bytes.begin() + static_cast<std::ptrdiff_t>(c.at + 16));
    copy.dstBytes.assign(c.bytes.begin() + static_cast<std::ptrdiff_t>(c.at + 16),
                         c.bytes.begin() + static_cast<std::ptrdiff_t>(c.at + 20));
    copy.src = addressText(AF_INET, copy.srcBytes);
    copy.dst = addressText(AF_INET, copy.dstBytes);
    // Must come before the next two lines, since left() depends on both end and at.
    copy.padding = c.left() - total;
    c.end = c.at + total;
    c.at += headerLength;
    return true;
}

bool decodeIpv6(Cursor& c, ErspanCopy& copy, std::string* why)
{
    if (!need(c, 40, "IPv6 header", why)) {
        return false;
    }
    const uint32_t first = c.u32(0);
    if ((first >> 28) != 6) {
        return refuse(why, "IPv6 header with version " + std::to_string(first >> 28));
    }
    const uint16_t payload = c.u16(4);
    // need() has shown at least 40 bytes, so the subtraction cannot wrap. Unlike the IPv4 total,
    // this length leaves out the IP header.
    if (payload > c.left() - 40) {
        return refuse(why, "IPv6 payload length " + std::to_string(payload) + " against " +
                               std::to_string(c.left() - 40) + " bytes in the frame");
    }
    if (c.u8(6) != kIpProtoGre) {
        return refuse(why, "IPv6 next header " + std::to_string(c.u8(6)) +
                               ", not GRE (47; extension headers are not followed)");
    }
    copy.family = Family::ipv6;
    // The first word is version 4 bits, traffic class 8, flow label 20; the narrowing cast drops
    // the version. 0x6B800000 >> 20 is 0x6B8, which becomes 0xB8, so DSCP 46 and ECN 0.
    const uint8_t trafficClass = static_cast<uint8_t>(first >> 20);
    copy.dscp = static_cast<uint8_t>(trafficClass >> 2);
    copy.ecn = static_cast<uint8_t>(trafficClass & 3u);
    copy.ipv6FlowLabel = first & 0xFFFFFu;
    copy.ipLength = payload;
    copy.ttl = c.u8(7);
    copy.srcBytes.assign(c.bytes.begin() + static_cast<std::ptrdiff_t>(c.at + 8),
                         c.bytes.begin() + static_cast<std::ptrdiff_t>(c.at + 24));
    copy.dstBytes.assign(c.bytes.begin() + static_cast<std::ptrdiff_t>(c.at + 24),
                         c.bytes.begin() + static_cast<std::ptrdiff_t>(c.at + 40));
    copy.src = addressText(AF_INET6, copy.srcBytes);
    copy.dst = addressText(AF_INET6, copy.dstBytes);
    copy.padding = c.left() - 40 - payload;
    c.end = c.at + 40 + payload;
    c.at += 40;
    return true;
}

bool decodeGre(Cursor& c, ErspanCopy& copy, std::string* why)
{
    if (!need(c, 4, "GRE header", why)) {
        return false;
    }
    const uint16_t flags = c.u16(0);
    copy.greFlags = flags;
    copy.greProtocol = c.u16(2);
    if ((flags & 0x0007u) != 0) {
        return refuse(why, "GRE version " + std::to_string(flags & 7u) + ", not 0");
    }
    // The length worked out below allows only for the checksum, key and sequence words, so routing
    // data would shift all that follows.
    if ((flags & 0x4000u) != 0) {
        return refuse(why, "GRE with the routing bit (flags " + hex16(flags) + ")");
    }
    if (copy.greProtocol != kGreProtoErspanII && copy.greProtocol != kGreProtoErspanIII) {
        return refuse(
            why, "GRE protocol " + hex16(copy.greProtocol) + ", not ERSPAN (0x88BE or 0x22EB)");
    }
    if ((flags & kGreFlagSequence) == 0) {
        return refuse(why, "GRE without a sequence number (flags " + hex16(flags) + ")");
    }
    // The last 4 is the sequence word, unconditional because its absence was refused above. Flags
    // 0x1000 give 8 bytes, 0xB000 gives 16.
    const size_t length = 4u + ((flags & kGreFlagChecksum) != 0 ? 4u : 0u) +
                          ((flags & kGreFlagKey) != 0 ? 4u : 0u) + 4u;
    if (!need(c, length, "GRE header with its options", why)) {
        return false;
    }
    // The checksum word is stepped over unread. With flags 0xB000 the key is at 8 and the sequence
    // at 12; with 0x1000 the sequence is at 4.
    size_t off = (flags & kGreFlagChecksum) != 0 ? 8u : 4u;
    if ((flags & kGreFlagKey) != 0) {
        copy.greKey = c.u32(off);
        off += 4;
    }
    copy.sequence = c.u32(off);
    c.at += length;
    return true;
}

bool decodeErspanII(Cursor& c, ErspanCopy& copy, std::string* why)
{
    if (!need(c, 8, "ERSPAN type II header", why)) {
        return false;
    }
    const uint16_t w0 = c.u16(0);
    const uint16_t w1 = c.u16(2);
    const uint32_t w2 = c.u32(4);
    copy.erspanType = 2;
    copy.version = static_cast<uint8_t>(w0 >> 12);
    if (copy.version != 1) {
        return refuse(why, "ERSPAN version " + std::to_string(copy.version) +
                               " under GRE protocol 0x88BE (type II is version 1)");
    }
    copy.vlan = w0 & 0x0FFFu;
    // For w1 = 0xB6AB (101 10 1 1010101011) this and the next three fields give cos 5, en 2, T set
    // and session 0x2AB.
    copy.cos = static_cast<uint8_t>(w1 >> 13);
    copy.en = static_cast<uint8_t>((w1 >> 11) & 3u);
    copy.truncated = ((w1 >> 10) & 1u) != 0;
    copy.sessionId = w1 & 0x03FFu;
    copy.reserved = static_cast<uint16_t>(w2 >> 20);
    copy.index = w2 & 0xFFFFFu;
    c.at += 8;
    return true;
}

bool decodeErspanIII(Cursor& c, ErspanCopy& copy, std::string* why)
{
    if (!need(c, 12, "ERSPAN type III header", why)) {
        return false;
    }
    const uint16_t w0 = c.u16(0);
    const uint16_t w1 = c.u16(2);
    const uint16_t w3 = c.u16(10);
    copy.erspanType = 3;
    copy.version = static_cast<uint8_t>(w0 >> 12);
    if (copy.version != 2) {
        return refuse(why, "ERSPAN version " + std::to_string(copy.version) +
                               " under GRE protocol 0x22EB (type III is version 2)");
    }
    copy.vlan = w0 & 0x0FFFu;
    copy.cos = static_cast<uint8_t>(w1 >> 13);
    copy.bso = static_cast<uint8_t>((w1 >> 11) & 3u);
    copy.truncated = ((w1 >> 10) & 1u) != 0;
    copy.sessionId = w1 & 0x03FFu;
    copy.timestamp = c.u32(4);
    copy.sgt = c.u16(8);
    copy.p = (w3 >> 15) != 0;
    copy.ft = static_cast<uint8_t>((w3 >> 10) & 0x1Fu);
    copy.hwId = static_cast<uint8_t>((w3 >> 4) & 0x3Fu);
    copy.direction = ((w3 >> 3) & 1u) != 0;
    copy.granularity = static_cast<uint8_t>((w3 >> 1) & 3u);
    // Advances past the fixed 12 bytes first, so the subheader's length check and offsets start
    // from its own first byte.
    c.at += 12;
    if ((w3 & 1u) != 0) {
        if (!need(c, 8, "ERSPAN type III platform subheader", why)) {
            return false;
        }
        std::array<uint8_t, 8> sub{};
        for (size_t i = 0; i < sub.size(); ++i) {
            sub[i] = c.u8(i);
        }
        copy.platformSubheader = sub;
        c.at += 8;
    }
    return true;
}

bool decodeInner(Cursor& c, ErspanCopy& copy, std::string* why)
{
    // Fourteen bytes also make the two macAt calls on inner valid. A cut-short mirrored frame is
    // fine beyond that.
    if (!need(c, kEthernetHeader, "mirrored frame", why)) {
        return false;
    }
    copy.inner.assign(c.bytes.begin() + static_cast<std::ptrdiff_t>(c.at),
                      c.bytes.begin() + static_cast<std::ptrdiff_t>(c.end));
    copy.innerDst = macAt(copy.inner, 0);
    copy.innerSrc = macAt(copy.inner, 6);
    return true;
}

}  // namespace

std::optional<ErspanCopy> decodeErspan(const std::vector<uint8_t>& frame,
                                       std::optional<uint16_t> strippedTci, std::string* why)
{
    Cursor c{frame, 0, frame.size()};
    ErspanCopy copy;
    uint16_t etherType = 0;
    if (!decodeEthernet(c, strippedTci, copy, etherType, why)) {
        return std::nullopt;
    }
    bool ok = false;
    if (etherType == kEtherIpv4) {
        ok = decodeIpv4(c, copy, why);
    } else if (etherType == kEtherIpv6) {
        ok = decodeIpv6(c, copy, why);
    } else {
        ok = refuse(why, "outer EtherType " + hex16(etherType) + ", not IPv4 or IPv6");
    }
    // Short-circuits, so a failed IP step keeps its own reason and decodeGre never runs on a
    // cursor that was not moved to GRE.
    if (!ok || !decodeGre(c, copy, why)) {
        return std::nullopt;
    }
    // Two branches are enough because decodeGre has refused every protocol but these two.
    ok = copy.greProtocol == kGreProtoErspanII ? decodeErspanII(c, copy, why)
                                               : decodeErspanIII(c, copy, why);
    if (!ok || !decodeInner(c, copy, why)) {
        return std::nullopt;
    }
    return copy;
}

std::optional<ErspanCopy> decodeErspan(const std::vector<uint8_t>& frame, std::string* why)
{
    return decodeErspan(frame, std::nullopt, why);
}

std::string macText(const Mac& mac)
{
    // Six pairs of digits, five colons and the terminator: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace erspan_wire
