// SPDX-License-Identifier: Apache-2.0
// Bounds-checked copies of the platform. They touch no chassis state, so
// they work before any board exists and cost what a plain copy costs; they
// are not journaled (the library calls them for every field it copies).
#include "secure_mem.h"

#include <cstdint>
#include <cstring>

#include "sim/codes.h"

namespace {

bool overlaps(const void* a, const void* b, size_t size)
{
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return x < y + size && y < x + size;
}

}  // namespace

extern "C" {

int memcpy_s(void* dest, size_t destSize, const void* src, size_t count)
{
    if (dest == nullptr || src == nullptr) {
        return sim::code::kSecureNull;
    }
    if (count > destSize) {
        return sim::code::kSecureRange;
    }
    if (count != 0 && overlaps(dest, src, count)) {
        return sim::code::kSecureOverlap;
    }
    std::memcpy(dest, src, count);
    return 0;
}

int memset_s(void* dest, size_t destSize, int value, size_t count)
{
    if (dest == nullptr) {
        return sim::code::kSecureNull;
    }
    if (count > destSize) {
        return sim::code::kSecureRange;
    }
    std::memset(dest, value, count);
    return 0;
}

}  // extern "C"
