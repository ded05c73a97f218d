// SPDX-License-Identifier: Apache-2.0
// Laying out a copy: each header appended in wire order, big-endian.
#include "test_frames.h"

namespace erspan_wire::test {
namespace {

// Builds one mirrored copy as bytes for a test to send or decode. buildCopy lays down the MAC
// addresses, an optional outer tag and the EtherType, then the IP header and the GRE and ERSPAN
// part. That last part is built first, because both IP headers state its length. The helpers
// append to the same vector, so the order of calls is the order on the wire.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFFu);
}

template <size_t N>
void putBytes(std::vector<uint8_t>& out, const std::array<uint8_t, N>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> greAndErspan(const CopyFields& s)
{
    std::vector<uint8_t> out;
    put16(out, s.greFlags);
    put16(out, s.greProtocol);
    put32(out, s.sequence);
    // Four bits of version over twelve of VLAN: version 1 and VLAN 10 give 0x100A.
    put16(out, (uint32_t{s.version} << 12) | (s.vlan & 0x0FFFu));
    // From the top: cos in three bits, en in two, the truncated bit, then ten bits of session. Cos
    // 4 with session 0x155 gives 0x8155; truncated with cos 0 gives 0x0555.
    put16(out, (uint32_t{s.cos} << 13) | (uint32_t{s.en} << 11) | (s.truncated ? 1u << 10 : 0u) |
                   (s.sessionId & 0x03FFu));
    put32(out, s.index & 0xFFFFFu);
    const std::vector<uint8_t> inner = s.inner.empty() ? innerFrame() : s.inner;
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

void putIpv4(std::vector<uint8_t>& out, const CopyFields& s, size_t payload)
{
    const size_t at = out.size();
    out.push_back(0x45);
    out.push_back(static_cast<uint8_t>(s.dscp << 2));
    put16(out, static_cast<uint32_t>(20 + payload));
    put16(out, s.ipv4Id);
    put16(out, s.df ? 0x4000u : 0u);
    out.push_back(s.ttl);
    out.push_back(47);
    // The checksum field must be zero while the header is summed; bytes 10 and 11 are filled in
    // afterwards.
    put16(out, 0);
    putBytes(out, s.src4);
    putBytes(out, s.dst4);
    uint32_t sum = 0;
    for (size_t i = at; i < at + 20; i += 2) {
        sum += (uint32_t{out[i]} << 8) | out[i + 1];
    }
    // Two folds are needed, since the first can carry again: 0x8FFFF becomes 0x10007, then 0x0008.
    sum = (sum & 0xFFFFu) + (sum >> 16);
    sum = (sum & 0xFFFFu) + (sum >> 16);
    const uint32_t checksum = ~sum & 0xFFFFu;
    out[at + 10] = static_cast<uint8_t>(checksum >> 8);
    out[at + 11] = static_cast<uint8_t>(checksum);
}

void putIpv6(std::vector<uint8_t>& out, const CopyFields& s, size_t payload)
{
    // DSCP is the upper six bits of the traffic class, hence the shift by 22: DSCP 8 gives
    // 0x62000000, with a flow label of zero.
    put32(out, (6u << 28) | (uint32_t{s.dscp} << 22));
    put16(out, static_cast<uint32_t>(payload));
    out.push_back(47);
    out.push_back(s.ttl);
    putBytes(out, s.src6);
    putBytes(out, s.dst6);
}

}  // namespace

std::vector<uint8_t> innerFrame()
{
    std::vector<uint8_t> f = {0x02, 0, 0, 0, 0, 0x0a, 0x02, 0, 0, 0, 0, 0x0b, 0x08, 0x06};
    f.resize(60, 0x5a);
    return f;
}

std::vector<uint8_t> buildCopy(const CopyFields& s)
{
    std::vector<uint8_t> out;
    putBytes(out, s.outerDst);
    putBytes(out, s.outerSrc);
    if (s.vlanTci) {
        put16(out, 0x8100);
        put16(out, *s.vlanTci);
    }
    put16(out, s.ipv6 ? 0x86DDu : 0x0800u);
    const std::vector<uint8_t> payload = greAndErspan(s);
    if (s.ipv6) {
        putIpv6(out, s, payload.size());
    } else {
        putIpv4(out, s, payload.size());
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace erspan_wire::test
