// SPDX-License-Identifier: Apache-2.0
// Hand-built ERSPAN copies for the tests, laid out field by field from the
// wire format (see erspan_wire.h), with the defaults of a plain IPv4 type II
// copy; a test changes the fields its row is about.
#ifndef ERSPAN_TESTS_LINUX_WIRE_TEST_FRAMES_H
#define ERSPAN_TESTS_LINUX_WIRE_TEST_FRAMES_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace erspan_wire::test {

struct CopyFields {
    std::array<uint8_t, 6> outerDst{0x02, 0x00, 0x5e, 0x00, 0x00, 0x02};
    std::array<uint8_t, 6> outerSrc{0x02, 0x00, 0x5e, 0x00, 0x00, 0x01};
    std::optional<uint16_t> vlanTci{};  // an outer 802.1Q tag
    bool ipv6 = false;
    std::array<uint8_t, 4> src4{192, 0, 2, 1};
    std::array<uint8_t, 4> dst4{192, 0, 2, 2};
    std::array<uint8_t, 16> src6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::array<uint8_t, 16> dst6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    uint8_t ttl = 64;
    uint8_t dscp = 0;
    bool df = true;
    uint16_t ipv4Id = 0;
    uint16_t greFlags = 0x1000;
    uint16_t greProtocol = 0x88BE;
    uint32_t sequence = 0;
    uint8_t version = 1;
    uint16_t vlan = 0;
    uint8_t cos = 0;
    uint8_t en = 0;
    bool truncated = false;
    uint16_t sessionId = 1;
    uint32_t index = 0;
    std::vector<uint8_t> inner{};  // empty: innerFrame()
};

// A 60-byte mirrored frame: 02:00:00:00:00:0b -> 02:00:00:00:00:0a, ARP type.
std::vector<uint8_t> innerFrame();

// The copy on the wire; the IPv4 header checksum computed.
std::vector<uint8_t> buildCopy(const CopyFields& fields);

}  // namespace erspan_wire::test

#endif
