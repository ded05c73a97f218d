/* SPDX-License-Identifier: Apache-2.0
 * The byte-stream reader of fuzz_input.h. */
#include "fuzz_input.h"

#include <string.h>

namespace fuzz {

void Input::Reset(const uint8_t *data, size_t size)
{
    data_ = data;
    size_ = size;
    pos_ = 0;
}

uint8_t Input::U8()
{
    return (pos_ < size_) ? data_[pos_++] : 0u;
}

uint16_t Input::U16()
{
    const uint16_t low = U8();
    // The low byte is read in a statement of its own, which fixes the reading order: bytes 34 12
    // give 0x1234.
    return static_cast<uint16_t>(low | (static_cast<uint16_t>(U8()) << 8u));
}

uint32_t Input::U32()
{
    const uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16u);
}

uint64_t Input::U64()
{
    const uint64_t low = U32();
    return low | (static_cast<uint64_t>(U32()) << 32u);
}

void Input::Bytes(void *dest, size_t count)
{
    auto *out = static_cast<uint8_t *>(dest);
    const size_t available = (pos_ < size_) ? size_ - pos_ : 0u;
    const size_t taken = (count < available) ? count : available;
    if (taken != 0u) {
        memcpy(out, data_ + pos_, taken);
    }
    // Past the end of the input the rest is zeroed, so dest is written in full: with 3 bytes left
    // and a count of 8, 3 are copied and 5 cleared.
    if (count > taken) {
        memset(out + taken, 0, count - taken);
    }
    pos_ += taken;
}

uint32_t Input::Code()
{
    const uint8_t b = U8();
    if (b < 0x80u) {
        return 0u;
    }
    if (b == 0xFFu) {
        return U32();
    }
    // Maps 0x80 to 0xFE onto 1 to 127, so 0x85 gives 6.
    return static_cast<uint32_t>(b) - 0x7Fu;
}

uint32_t Input::RouteCount()
{
    const uint8_t b = U8();
    if (b < 0xC0u) {
        return b & 0x07u;
    }
    switch (b) {
        case 0xFCu:
            return 128u;
        case 0xFDu:
            return 129u;
        case 0xFEu:
            return 0xFFFFFFFFu;
        case 0xFFu:
            return U32();
        default:
            // 0xC0 to 0xFB give 8 to 67, carrying on from the 0 to 7 of the smaller bytes.
            return static_cast<uint32_t>(b) - 0xC0u + 8u;
    }
}

}  // namespace fuzz
