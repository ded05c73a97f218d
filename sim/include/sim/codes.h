// SPDX-License-Identifier: Apache-2.0
// Result codes of the simulated switch.
//
// The library passes every non-zero code of a service on unchanged, so each
// kind of refusal has a code of its own: a test that sees 0x1001 come back
// from an entry point knows the database had no record, not that a route was
// missing. Only 2 (AIB resources short) is fixed by the contract.
#ifndef ERSPAN_SIM_CODES_H
#define ERSPAN_SIM_CODES_H

#include <cstdint>

namespace sim::code {

inline constexpr uint32_t kOk = 0;

// Mirror database.
inline constexpr uint32_t kNotFound = 0x1001;      // no record under the key
inline constexpr uint32_t kNullArgument = 0x1002;  // a pointer argument was null

// L3 service and mirror core.
inline constexpr uint32_t kNoNeighbour = 0x1101;  // no ARP / ND entry for the key
inline constexpr uint32_t kNoVsi = 0x1102;        // L3 interface unknown or without VSI
inline constexpr uint32_t kNoSuchItem = 0x1201;   // capacity item other than 0
inline constexpr uint32_t kNoMirrorId = 0x1202;   // observe index has no mirror id

// AIB service and the forwarding interface's binding.
inline constexpr uint32_t kAibShort = 2;            // pool empty (contract value)
inline constexpr uint32_t kAibUnknown = 0x2001;     // free or hold of an AIB not known
inline constexpr uint32_t kAibHeldTwice = 0x2002;   // (kind, id) already held on the board
inline constexpr uint32_t kAibBadRequest = 0x2003;  // kind not 0/1, bad owner key, op not 0/1

// Mirror queue.
inline constexpr uint32_t kQueueFull = 0x4001;
inline constexpr uint32_t kQueueBadMessage = 0x4002;  // null message or length 0

// memcpy_s / memset_s.
inline constexpr int kSecureNull = 0x5001;     // a null pointer
inline constexpr int kSecureRange = 0x5002;    // count larger than destSize
inline constexpr int kSecureOverlap = 0x5003;  // source and destination overlap

}  // namespace sim::code

#endif
