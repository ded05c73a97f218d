// SPDX-License-Identifier: Apache-2.0
// Route tables of the L3 service: longest-prefix match for IPv4 and IPv6.
//
// One hash table per prefix length, looked up from the longest length that
// holds any route down to /0, skipping empty lengths: a lookup costs at most
// 33 (IPv4) or 129 (IPv6) hash probes whatever the table's size, and a
// million routes load as fast as a hash table fills. IPv4 also keeps, per
// /16, which lengths of /16 and longer hold a route under it: in a full
// table nearly every length is in use somewhere, but under one /16 only a
// few are, and each probe saved is a cache miss saved.
#ifndef ERSPAN_SIM_FIB_H
#define ERSPAN_SIM_FIB_H

#include <array>
#include <bitset>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sim/addr.h"

namespace sim {

// Route flags as the route lookups write them beside their items.
inline constexpr uint32_t kRouteDirect = 0x2;

struct NextHop4 {
    uint32_t ip = 0;  // host order
    uint32_t ifIndex = 0;
    uint32_t valid = 1;
};

struct Route4 {
    Prefix4 prefix{};
    std::vector<NextHop4> nextHops{};
    uint32_t flags = 0;
};

struct NextHop6 {
    Ipv6Key ip{};
    uint32_t ifIndex = 0;
    uint32_t valid = 1;
    uint32_t nhKind = 0;  // 11: the library sends no ND-miss request for it
};

struct Route6 {
    Prefix6 prefix{};
    std::vector<NextHop6> nextHops{};
    uint32_t flags = 0;
};

class Fib4 {
public:
    void add(Route4 route);  // replaces a route of the same prefix
    bool remove(const Prefix4& prefix);
    Route4* find(const Prefix4& prefix);
    const Route4* lookup(uint32_t addr) const;  // longest prefix holding addr
    size_t size() const { return size_; }
    void reserve(uint8_t length, size_t routes) { byLength_.at(length).reserve(routes); }
    // Every route, for a reader that lists them (in no particular order).
    template <class F>
    void forEach(F f) const
    {
        for (const auto& length : byLength_) {
            for (const auto& [addr, route] : length) {
                f(route);
            }
        }
    }

private:
    void countUnder16(uint32_t addr, uint8_t length, bool added);

    std::array<std::unordered_map<uint32_t, Route4>, 33> byLength_;
    std::bitset<33> present_;
    std::vector<uint32_t> lengthsUnder16_;                  // by top 16 bits: bit (length - 16)
    std::unordered_map<uint32_t, uint32_t> routesUnder16_;  // (top 16 bits, length) -> routes
    size_t size_ = 0;
};

class Fib6 {
public:
    void add(Route6 route);
    bool remove(const Prefix6& prefix);
    Route6* find(const Prefix6& prefix);
    const Route6* lookup(const Ipv6Key& addr) const;
    size_t size() const { return size_; }
    template <class F>
    void forEach(F f) const
    {
        for (const auto& length : byLength_) {
            for (const auto& [addr, route] : length) {
                f(route);
            }
        }
    }

private:
    struct KeyHash {
        size_t operator()(const Ipv6Key& k) const;
    };
    std::array<std::unordered_map<Ipv6Key, Route6, KeyHash>, 129> byLength_;
    std::bitset<129> present_;
    size_t size_ = 0;
};

}  // namespace sim

#endif
