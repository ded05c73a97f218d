// The floor of a refresh cycle: the service calls one cycle is bound to make,
// made directly against the simulated switch, in the cycle's loop shape,
// without the library.
//
// Per cycle: the list read and its free. Per record: the configuration read,
// the next-hop buffer alloc, the route lookup, the calls of the chosen (first)
// candidate (IPv4: ERSPAN support, stop ARP miss, bind, link, VSI; IPv6:
// ERSPAN support, ND lookup, VSI), the buffer free and the two notes of an
// unchanged record. A changed record adds the ARP-head message (two syncs),
// the change note, table-sync 4, the configuration read under word 0 = 0, the
// dynamic-resource list read and its note, the dynamic-mode question, the
// mirror-id lookup, the removal (three calls), the write and the two re-adds.
// Zero-fills and copies through memset_s / memcpy_s are library work and are
// not in the floor.
#ifndef ERSPAN_BENCH_FLOOR_CYCLE_H
#define ERSPAN_BENCH_FLOOR_CYCLE_H

#include <cstdint>

namespace bench {

// One cycle over every stored record of the current board; returns how many
// records changed.
uint32_t floorRefreshCycle();

}  // namespace bench

#endif
