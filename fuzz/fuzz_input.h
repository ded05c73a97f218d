/*
 * SPDX-License-Identifier: Apache-2.0
 * The fuzz input as a stream of answers: bytes, words, result codes and
 * next-hop counts; zeros once it is used up, so that every input ends in a
 * run of successes with empty answers. Shared by the fuzz platform and the
 * target that drives the simulated switch.
 */
#ifndef ERSPAN_FUZZ_INPUT_H
#define ERSPAN_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

namespace fuzz {

/* Reader over one fuzz input. */
class Input {
public:
    void Reset(const uint8_t *data, size_t size);
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    void Bytes(void *dest, size_t count);

    /* A result code: mostly 0, else 1..127 or any 32-bit value. */
    uint32_t Code();
    /* A next-hop count: small values mostly, and the edges 128, 129,
     * 0xFFFFFFFF and any 32-bit value. */
    uint32_t RouteCount();
    bool Exhausted() const { return pos_ >= size_; }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
};

}  // namespace fuzz

#endif
