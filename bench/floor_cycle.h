// SPDX-License-Identifier: Apache-2.0
// The floor of a refresh cycle: the work one cycle is bound to do, done
// directly against the simulated switch in the cycle's loop shape, without
// the library: every service call, and every zero-fill and copy through
// memset_s / memcpy_s, with the sizes the library must use.
//
// Per cycle: the list read and its free. Per record: the new record filled
// and its identity copied, the configuration and its key filled and the
// configuration read, the next-hop buffer taken and zero-filled (4096 bytes
// IPv4, 5632 IPv6), the route key filled and the route lookup, the neighbour
// entry (and the ND-miss request) filled, then candidate after candidate in
// the order of the lookup, each through its family's steps as
// sim/candidate_steps.h lists them, with the calls that candidate costs (ERSPAN
// support, stop ARP miss, bind and hand-off of a miss, link, VSI and its
// failure report; IPv6: ND lookup and ND-miss request), the chosen one's data
// copied into the record, the buffer freed, the ECMP note when the mark makes
// the record ECMP, the MAC comparison and the two notes of an unchanged
// record. A changed record adds the ARP-head message (two syncs), the change
// note, table-sync 4, the removal buffers and key filled, the configuration
// read under word 0 = 0, the dynamic-resource list read and its note, the
// dynamic-mode question, the mirror-id lookup, the removals, the write, the
// two re-adds and the list's free.
//
// floor_check proves, call by call with every argument and size, that this
// is what the library does on each benchmark case. What remains between the
// two is the library's own cost: its tests, branches and calls.
#ifndef ERSPAN_BENCH_FLOOR_CYCLE_H
#define ERSPAN_BENCH_FLOOR_CYCLE_H

#include <cstdint>

namespace bench {

// One cycle over every stored record of the current board; returns how many
// records changed.
uint32_t floorRefreshCycle();

}  // namespace bench

#endif
