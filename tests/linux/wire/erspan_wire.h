// SPDX-License-Identifier: Apache-2.0
// The decoder of ERSPAN copies as they leave an out port, written from the
// wire format alone so that it checks the data plane rather than repeats it:
//
//   outer Ethernet [802.1Q tag] IPv4 (protocol 47) | IPv6 (next header 47)
//   GRE (flags 0x1000: S bit, 32-bit sequence number)
//   ERSPAN type II (GRE protocol 0x88BE, 8 bytes):
//     ver 4 | vlan 12 | cos 3 | en 2 | t 1 | session 10 | reserved 12 | index 20
//   ERSPAN type III (GRE protocol 0x22EB, 12 bytes, +8 with the O bit):
//     ver 4 | vlan 12 | cos 3 | bso 2 | t 1 | session 10 | timestamp 32 |
//     sgt 16 | p 1 | ft 5 | hw 6 | d 1 | gra 2 | o 1
//   the mirrored frame.
//
// Every field is reported as it is on the wire; the decoder refuses only
// what cannot be read (short or malformed), so that a test can say which
// field is wrong (a bad IPv4 checksum is a field, not a refusal).
//
//   std::string why;
//   auto copy = erspan_wire::decodeErspan(frame, &why);
//   if (!copy) FAIL() << why;
//   EXPECT_EQ(copy->sessionId, 42);
#ifndef ERSPAN_TESTS_LINUX_WIRE_ERSPAN_WIRE_H
#define ERSPAN_TESTS_LINUX_WIRE_ERSPAN_WIRE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace erspan_wire {

using Mac = std::array<uint8_t, 6>;

inline constexpr uint16_t kGreProtoErspanII = 0x88BE;
inline constexpr uint16_t kGreProtoErspanIII = 0x22EB;
inline constexpr uint16_t kGreFlagChecksum = 0x8000;
inline constexpr uint16_t kGreFlagKey = 0x2000;
inline constexpr uint16_t kGreFlagSequence = 0x1000;

enum class Family : uint8_t { ipv4, ipv6 };

struct ErspanCopy {
    // Outer Ethernet.
    Mac outerDst{};
    Mac outerSrc{};
    // The outer 802.1Q tag's TCI (PCP 3 | DEI 1 | VID 12), when there is one:
    // in the frame, or given by the caller as the kernel stripped it.
    std::optional<uint16_t> outerVlanTci{};
    uint16_t outerVlanId() const { return outerVlanTci ? (*outerVlanTci & 0x0FFFu) : 0; }
    uint8_t outerVlanPcp() const
    {
        return outerVlanTci ? static_cast<uint8_t>(*outerVlanTci >> 13) : 0;
    }

    // Outer IP header.
    Family family = Family::ipv4;
    std::vector<uint8_t> srcBytes{};  // 4 or 16 bytes
    std::vector<uint8_t> dstBytes{};
    std::string src{};  // as inet_ntop writes it
    std::string dst{};
    uint8_t ttl = 0;  // IPv4 TTL or IPv6 hop limit
    uint8_t dscp = 0;
    uint8_t ecn = 0;
    bool df = false;                 // IPv4 only
    uint16_t ipv4Id = 0;             // IPv4 only
    uint16_t ipv4Checksum = 0;       // as in the header
    bool ipv4ChecksumValid = false;  // computed over the header (false for IPv6)
    uint8_t ipv4HeaderLength = 0;    // bytes (20 without options)
    uint32_t ipv6FlowLabel = 0;
    // IPv4 total length or IPv6 payload length, as in the header; the frame
    // holds at least that much (else refused), and padding is what follows.
    uint16_t ipLength = 0;
    size_t padding = 0;

    // GRE.
    uint16_t greFlags = 0;  // the first 16 bits: C R K S s recur A flags ver
    uint16_t greProtocol = 0;
    uint32_t sequence = 0;
    std::optional<uint32_t> greKey{};

    // ERSPAN, both types.
    uint8_t erspanType = 0;  // 2 (GRE 0x88BE) or 3 (GRE 0x22EB)
    uint8_t version = 0;     // 1 for type II, 2 for type III
    uint16_t vlan = 0;
    uint8_t cos = 0;
    bool truncated = false;  // the T bit
    uint16_t sessionId = 0;
    // Type II only.
    uint8_t en = 0;
    uint16_t reserved = 0;  // 12 bits, zero when sent
    uint32_t index = 0;
    // Type III only.
    uint8_t bso = 0;
    uint32_t timestamp = 0;
    uint16_t sgt = 0;
    bool p = false;
    uint8_t ft = 0;
    uint8_t hwId = 0;
    bool direction = false;
    uint8_t granularity = 0;
    std::optional<std::array<uint8_t, 8>> platformSubheader{};  // with the O bit

    // The mirrored frame, and its own MACs.
    std::vector<uint8_t> inner{};
    Mac innerDst{};
    Mac innerSrc{};
};

// The copy in frame (the bytes as on the wire, from the destination MAC, no
// FCS); nullopt with the reason in *why (when why is not null) for anything
// short or malformed, or not ERSPAN type II or III over GRE over IP.
std::optional<ErspanCopy> decodeErspan(const std::vector<uint8_t>& frame, std::string* why);

// The same for a frame whose outer 802.1Q tag the kernel took out
// (PACKET_AUXDATA): strippedTci is reported as the outer tag, and a frame
// that still carries one as well is refused (one tag at most).
std::optional<ErspanCopy> decodeErspan(const std::vector<uint8_t>& frame,
                                       std::optional<uint16_t> strippedTci, std::string* why);

// "aa:bb:cc:dd:ee:ff", lower case, as tshark prints it.
std::string macText(const Mac& mac);

}  // namespace erspan_wire

#endif
