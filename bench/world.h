// The benchmark world: one simulated chassis, recording off, whose main board
// holds a million IPv4 routes and a large IPv6 table, eight next hops with
// their neighbours, L3 interfaces and ports, and the mirror-ARP records of one
// benchmark case.
//
// Building the tables takes a few seconds, so the world is built once per
// process; each case only replaces the next hops of the routes its records
// resolve through and stores its records again.
#ifndef ERSPAN_BENCH_WORLD_H
#define ERSPAN_BENCH_WORLD_H

#include <cstdint>
#include <vector>

#include "sim/sim.h"

namespace bench {

inline constexpr uint32_t kRoutes4 = 1000000;
inline constexpr uint32_t kRoutes6 = 200000;
inline constexpr uint32_t kMaxRecords = 4096;
inline constexpr uint32_t kNextHops = 8;
inline constexpr uint32_t kFirstIf = 100;   // L3 interface of next hop i: kFirstIf + i
inline constexpr uint32_t kFirstPort = 1;   // out port of next hop i: kFirstPort + i
inline constexpr uint32_t kFirstVsi = 500;  // VSI of interface i: kFirstVsi + i
inline constexpr uint32_t kOtherVsi = 900;  // the first interface's VSI in "changed" cycles

enum class Family { V4, V6 };

// A deterministic 64-bit generator (splitmix64).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }

private:
    uint64_t state_;
};

// Prefixes of a full-size IPv4 table: mostly /24, then /22-/23, /16-/21,
// /25-/32 and a few short ones, spread over unicast space. Duplicates are
// possible; a loader that replaces them ends with fewer routes.
std::vector<sim::Prefix4> makePrefixes4(uint32_t count, uint64_t seed);
std::vector<sim::Prefix6> makePrefixes6(uint32_t count, uint64_t seed);

std::vector<sim::NextHop4> nextHops4(uint32_t count);
std::vector<sim::NextHop6> nextHops6(uint32_t count);

// Builds the world once (recording off) and returns the chassis.
sim::Chassis& world();

// Stores `records` configurations and mirror-ARP records of one family on the
// main board (ERSPAN_AddArp with the main board current), observe indexes
// 0..records-1, each destination inside a different route of the big table,
// those routes carrying `nextHops` next hops; the first interface's VSI back
// at kFirstVsi. Returns false when a record did not resolve.
bool storeRecords(Family family, uint32_t records, uint32_t nextHops);

// Configures `ports` observe ports of one family through the mirror core
// (addObservePort: configuration, AddArp, AddAib, programming), observe
// indexes 0..ports-1, one next hop each. False when a port was not programmed.
bool addObservePorts(Family family, uint32_t ports);

// The first next hop's interface VSI: kFirstVsi or kOtherVsi. Every stored
// record resolves through that next hop, so a flip changes every record's
// out info on the next cycle.
void setFirstVsi(uint32_t vsi);

// True when every stored record of the main board carries `vsi`.
bool recordsCarryVsi(uint32_t vsi);

}  // namespace bench

#endif
