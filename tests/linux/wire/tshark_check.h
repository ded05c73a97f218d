// SPDX-License-Identifier: Apache-2.0
// What Debian's tshark decodes in a pcap file, per frame, for the fields of
// an ERSPAN copy: an independent reading to hold our decoder and the data
// plane against. tshark runs bounded (timeout 20) and reads the file only.
//
//   auto seen = erspan_wire::tsharkErspan(path);
//   if (!seen.available) GTEST_SKIP() << seen.reason;
//   ASSERT_TRUE(seen.error.empty()) << seen.error;
#ifndef ERSPAN_TESTS_LINUX_WIRE_TSHARK_CHECK_H
#define ERSPAN_TESTS_LINUX_WIRE_TSHARK_CHECK_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace erspan_wire {

// One frame as tshark read it; a field tshark did not show is nullopt (or
// ""). Addresses are the outer IP header's, MACs the mirrored frame's.
struct TsharkFrame {
    std::string protocols{};  // frame.protocols, "eth:ethertype:ip:gre:erspan:eth:..."
    std::optional<uint64_t> version, vlan, cos, encap, truncated, spanId, index;  // erspan.*
    std::optional<uint64_t> sequence;     // gre.sequence_number
    std::optional<uint64_t> greProtocol;  // gre.proto
    std::string src{}, dst{};             // ip.src/ip.dst or ipv6.src/ipv6.dst
    std::optional<uint64_t> ttl;          // ip.ttl or ipv6.hlim
    std::optional<uint64_t> dscp;         // ip.dsfield.dscp or ipv6.tclass.dscp
    std::optional<uint64_t> df;           // ip.flags.df
    std::optional<uint64_t> ipv4Id;       // ip.id
    // ip.checksum.status with checking on: 1 good, 0 bad.
    std::optional<uint64_t> ipv4ChecksumStatus;
    std::optional<uint64_t> outerVlanId;  // vlan.id
    std::string innerSrc{}, innerDst{};   // the second eth layer's eth.src/eth.dst
};

struct TsharkResult {
    bool available = false;  // false: tshark is not installed, reason says so
    std::string reason{};
    std::string error{};  // tshark ran but failed or printed what we cannot read
    std::vector<TsharkFrame> frames{};
};

TsharkResult tsharkErspan(const std::string& pcapPath);

// The fields asked of tshark, in the order of its columns.
const std::vector<std::string>& tsharkFields();

}  // namespace erspan_wire

#endif
