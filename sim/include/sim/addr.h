// SPDX-License-Identifier: Apache-2.0
// Addresses as the simulated switch and its users write them.
//
// The records carry IPv4 as host-order numbers, IPv6 in network order
// (configurations) or in key form (four host-order words, as the L3 service
// takes them). Scenarios are written in text; these helpers convert between
// the three forms and back to text for traces. Parsers throw
// std::invalid_argument naming the text they could not read.
#ifndef ERSPAN_SIM_ADDR_H
#define ERSPAN_SIM_ADDR_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

using Mac = std::array<uint8_t, 6>;
using Ipv6Net = std::array<uint8_t, 16>;  // network byte order
using Ipv6Key = std::array<uint32_t, 4>;  // key form: word i = bytes 4i..4i+3, MSB first

struct Prefix4 {
    uint32_t addr = 0;  // host order, host bits cleared
    uint8_t length = 0;
};

struct Prefix6 {
    Ipv6Key addr{};  // key form, host bits cleared
    uint8_t length = 0;
};

uint32_t ipv4(std::string_view text);    // "10.0.0.1" -> 0x0A000001
Ipv6Net ipv6(std::string_view text);     // "2001:db8::1" -> 16 bytes, network order
Ipv6Key ipv6Key(std::string_view text);  // "2001:db8::1" -> key form
Mac mac(std::string_view text);          // "00:11:22:33:44:55"
Prefix4 prefix4(std::string_view text);  // "10.0.0.0/8"; a bare address is a /32
Prefix6 prefix6(std::string_view text);  // "2001:db8::/32"; a bare address is a /128

Ipv6Key toKey(const uint8_t net[16]);
Ipv6Key toKey(const Ipv6Net& net);
Ipv6Net toNet(const uint32_t key[4]);
Ipv6Net toNet(const Ipv6Key& key);

uint32_t maskV4(uint8_t length);                        // /8 -> 0xFF000000
Ipv6Key maskedV6(const Ipv6Key& addr, uint8_t length);  // host bits cleared

std::string formatIpv4(uint32_t hostOrder);
std::string formatIpv6(const uint8_t net[16]);
std::string formatIpv6Key(const uint32_t key[4]);
std::string formatMac(const uint8_t mac[6]);

}  // namespace sim

#endif
