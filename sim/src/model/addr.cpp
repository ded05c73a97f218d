// SPDX-License-Identifier: Apache-2.0
// Text and binary forms of addresses. inet_pton/inet_ntop do the textual
// work so that every spelling the tool accepts ("::ffff:1.2.3.4" included)
// means what it means everywhere else.
#include "sim/addr.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

// Converts addresses between text, host-order words and network-order bytes, and cuts prefixes to
// their length. The parsers return a complete value or throw std::invalid_argument through one
// shared helper. An IPv6 address has two shapes here: 16 bytes in network order, or four
// host-order words with the most significant first; toKey and toNet convert between them. Prefix
// parsing splits off the length, parses the address, then clears the host bits, so two spellings
// of one prefix compare equal.
[[noreturn]] void unreadable(const char* what, std::string_view text)
{
    throw std::invalid_argument(std::string("cannot read ") + what + " \"" + std::string(text) +
                                "\"");
}

struct PrefixText {
    std::string address;
    int length = -1;  // -1: no "/n" given
};

PrefixText splitPrefix(std::string_view text, int maxLength)
{
    // Without a slash, find gives npos and substr(0, npos) takes the whole text as the address.
    const size_t slash = text.find('/');
    PrefixText out{std::string(text.substr(0, slash)), -1};
    if (slash == std::string_view::npos) {
        return out;
    }
    const std::string_view len = text.substr(slash + 1);
    int value = -1;
    const auto [end, ec] = std::from_chars(len.data(), len.data() + len.size(), value);
    // from_chars stops at the first character it can't use, so the end check is what rejects
    // "/24x". An empty length sets ec, and "/-1" parses but fails the range check.
    if (ec != std::errc() || end != len.data() + len.size() || value < 0 || value > maxLength) {
        unreadable("prefix length", text);
    }
    out.length = value;
    return out;
}

uint32_t readBigEndian(const uint8_t* bytes)
{
    // Each byte is widened before the shift; a plain uint8_t would promote to signed int, and a
    // high byte shifted by 24 could reach the sign bit.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

void writeBigEndian(uint32_t word, uint8_t* bytes)
{
    bytes[0] = static_cast<uint8_t>(word >> 24);
    bytes[1] = static_cast<uint8_t>(word >> 16);
    bytes[2] = static_cast<uint8_t>(word >> 8);
    bytes[3] = static_cast<uint8_t>(word);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

uint32_t ipv4(std::string_view text)
{
    in_addr addr{};
    // inet_pton needs a terminated string, which a string_view doesn't promise, hence the copy.
    if (inet_pton(AF_INET, std::string(text).c_str(), &addr) != 1) {
        unreadable("IPv4 address", text);
    }
    return ntohl(addr.s_addr);
}

Ipv6Net ipv6(std::string_view text)
{
    Ipv6Net net{};
    if (inet_pton(AF_INET6, std::string(text).c_str(), net.data()) != 1) {
        unreadable("IPv6 address", text);
    }
    return net;
}

Ipv6Key ipv6Key(std::string_view text)
{
    return toKey(ipv6(text));
}

Mac mac(std::string_view text)
{
    Mac out{};
    // Six digit pairs and five colons make 17 characters. The loop relies on this check: its
    // highest index is 3 * 5 + 1 = 16, and i < 5 keeps it from looking for a colon at 17.
    if (text.size() != 17) {
        unreadable("MAC address", text);
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = hexDigit(text[3 * i]);
        const int lo = hexDigit(text[3 * i + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && text[3 * i + 2] != ':')) {
            unreadable("MAC address", text);
        }
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return out;
}

Prefix4 prefix4(std::string_view text)
{
    const PrefixText parts = splitPrefix(text, 32);
    // A bare address is a host prefix of 32 bits. An explicit "/0" stays 0, since only -1 means
    // absent.
    const uint8_t length = static_cast<uint8_t>(parts.length < 0 ? 32 : parts.length);
    return Prefix4{ipv4(parts.address) & maskV4(length), length};
}

Prefix6 prefix6(std::string_view text)
{
    const PrefixText parts = splitPrefix(text, 128);
    const uint8_t length = static_cast<uint8_t>(parts.length < 0 ? 128 : parts.length);
    return Prefix6{maskedV6(ipv6Key(parts.address), length), length};
}

Ipv6Key toKey(const uint8_t net[16])
{
    Ipv6Key key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = readBigEndian(net + 4 * i);
    }
    return key;
}

Ipv6Key toKey(const Ipv6Net& net)
{
    return toKey(net.data());
}

Ipv6Net toNet(const uint32_t key[4])
{
    Ipv6Net net{};
    for (size_t i = 0; i < 4; ++i) {
        writeBigEndian(key[i], net.data() + 4 * i);
    }
    return net;
}

Ipv6Net toNet(const Ipv6Key& key)
{
    return toNet(key.data());
}

uint32_t maskV4(uint8_t length)
{
    // Shifting a 32-bit word by 32 is undefined, so full length is answered apart. For 20, the
    // shift leaves 0xFFF and the inversion gives 0xFFFFF000.
    return length == 0 ? 0u : (length >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> length));
}

Ipv6Key maskedV6(const Ipv6Key& addr, uint8_t length)
{
    Ipv6Key out{};
    for (size_t i = 0; i < out.size(); ++i) {
        // Signed, because the words past the prefix go negative. Length 48 gives 48, 16, -16 and
        // -48, which clamp to 32, 16, 0 and 0 bits.
        const int bits = static_cast<int>(length) - static_cast<int>(32 * i);
        const uint8_t wordBits = static_cast<uint8_t>(bits <= 0 ? 0 : (bits >= 32 ? 32 : bits));
        out[i] = addr[i] & maskV4(wordBits);
    }
    return out;
}

std::string formatIpv4(uint32_t hostOrder)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", hostOrder >> 24, (hostOrder >> 16) & 0xFFu,
                  (hostOrder >> 8) & 0xFFu, hostOrder & 0xFFu);
    return text;
}

std::string formatIpv6(const uint8_t net[16])
{
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, net, text, sizeof text);
    return text;
}

std::string formatIpv6Key(const uint32_t key[4])
{
    // The temporary from toNet lives until the full expression ends, so its pointer holds for the
    // call.
    return formatIpv6(toNet(key).data());
}

std::string formatMac(const uint8_t mac[6])
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace sim
