// SPDX-License-Identifier: Apache-2.0
// Longest-prefix match, one hash table per prefix length.
#include "sim/fib.h"

#include <stdexcept>

namespace sim {
namespace {

// Finds the most specific route for an address by probing one table per prefix length, longest
// first, so the first hit wins. Tables are keyed by the masked address, which is why add, remove,
// find and lookup all mask before they touch one. A bit set of the lengths in use spares probes of
// empty tables; IPv4 also keeps, for each value of the top 16 address bits, a bitmap of the
// lengths from 16 up. Add and remove must keep sizes, bit sets and tables in step.
constexpr uint8_t kSplitLength = 16;

void checkLength(uint8_t length, uint8_t max)
{
    if (length > max) {
        throw std::invalid_argument("prefix length " + std::to_string(length) + " too long");
    }
}

}  // namespace

void Fib4::add(Route4 route)
{
    // Throws before anything changes; the length is used as a table index below.
    checkLength(route.prefix.length, 32);
    route.prefix.addr &= maskV4(route.prefix.length);
    // Length and address are copied out because the route is moved into the table below.
    const uint8_t length = route.prefix.length;
    const uint32_t addr = route.prefix.addr;
    // Replacing a route gives false here, and counting it again would leave its length marked
    // after removal.
    const bool inserted = byLength_[length].insert_or_assign(addr, std::move(route)).second;
    if (inserted) {
        ++size_;
        countUnder16(addr, length, true);
    }
    present_.set(length);
}

bool Fib4::remove(const Prefix4& prefix)
{
    checkLength(prefix.length, 32);
    auto& table = byLength_[prefix.length];
    const uint32_t addr = prefix.addr & maskV4(prefix.length);
    if (table.erase(addr) == 0) {
        return false;
    }
    --size_;
    countUnder16(addr, prefix.length, false);
    if (table.empty()) {
        present_.reset(prefix.length);
    }
    return true;
}

void Fib4::countUnder16(uint32_t addr, uint8_t length, bool added)
{
    // A prefix shorter than 16 spans several top halves, so it is tracked by present_ alone.
    if (length < kSplitLength) {
        return;
    }
    if (lengthsUnder16_.empty()) {
        lengthsUnder16_.assign(size_t{1} << 16, 0);
    }
    const uint32_t top = addr >> 16;
    const uint32_t bit = 1u << (length - kSplitLength);
    uint32_t& routes = routesUnder16_[(top << 6) | length];
    if (added) {
        ++routes;
        lengthsUnder16_[top] |= bit;
    } else if (--routes == 0) {
        routesUnder16_.erase((top << 6) | length);
        lengthsUnder16_[top] &= ~bit;
    }
}

// Exact match on address and length, unlike lookup.
Route4* Fib4::find(const Prefix4& prefix)
{
    checkLength(prefix.length, 32);
    auto& table = byLength_[prefix.length];
    const auto found = table.find(prefix.addr & maskV4(prefix.length));
    return found == table.end() ? nullptr : &found->second;
}

const Route4* Fib4::lookup(uint32_t addr) const
{
    const uint32_t longLengths = lengthsUnder16_.empty() ? 0 : lengthsUnder16_[addr >> 16];
    for (int length = 32; length >= 0; --length) {
        const auto len = static_cast<uint8_t>(length);
        const bool used =
            len >= kSplitLength ? (longLengths >> (len - kSplitLength)) & 1u : present_.test(len);
        if (!used) {
            continue;
        }
        const auto& table = byLength_[len];
        const auto found = table.find(addr & maskV4(len));
        if (found != table.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

size_t Fib6::KeyHash::operator()(const Ipv6Key& k) const
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t word : k) {
        h = (h ^ word) * 0x100000001b3ull;
    }
    // Multiplication carries only upwards, so the high half is folded back into the low bits.
    return static_cast<size_t>(h ^ (h >> 32));
}

void Fib6::add(Route6 route)
{
    checkLength(route.prefix.length, 128);
    route.prefix.addr = maskedV6(route.prefix.addr, route.prefix.length);
    const uint8_t length = route.prefix.length;
    const Ipv6Key addr = route.prefix.addr;
    const bool inserted = byLength_[length].insert_or_assign(addr, std::move(route)).second;
    size_ += inserted ? 1 : 0;
    present_.set(length);
}

bool Fib6::remove(const Prefix6& prefix)
{
    checkLength(prefix.length, 128);
    auto& table = byLength_[prefix.length];
    if (table.erase(maskedV6(prefix.addr, prefix.length)) == 0) {
        return false;
    }
    --size_;
    if (table.empty()) {
        present_.reset(prefix.length);
    }
    return true;
}

Route6* Fib6::find(const Prefix6& prefix)
{
    checkLength(prefix.length, 128);
    auto& table = byLength_[prefix.length];
    const auto found = table.find(maskedV6(prefix.addr, prefix.length));
    return found == table.end() ? nullptr : &found->second;
}

const Route6* Fib6::lookup(const Ipv6Key& addr) const
{
    for (int length = 128; length >= 0; --length) {
        const auto len = static_cast<uint8_t>(length);
        if (!present_.test(len)) {
            continue;
        }
        const auto& table = byLength_[len];
        const auto found = table.find(maskedV6(addr, len));
        if (found != table.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

}  // namespace sim
