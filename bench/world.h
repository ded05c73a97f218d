// SPDX-License-Identifier: Apache-2.0
// The benchmark world: one simulated chassis, recording off, whose main board
// holds a large IPv4 and IPv6 route table, eight next hops with their
// neighbours, L3 interfaces and ports, and the mirror-ARP records of one
// benchmark case.
//
// Building the tables takes a few seconds at full size, so the world is built
// once per process; each case only replaces the next hops of the routes its
// records resolve through, breaks the next hops its records must pass over,
// and stores its records again.
#ifndef ERSPAN_BENCH_WORLD_H
#define ERSPAN_BENCH_WORLD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace bench {

inline constexpr uint32_t kRoutes4 = 1000000;
inline constexpr uint32_t kRoutes6 = 200000;
// Enough distinct routes for kMaxRecords targets: a world whose only job is
// to show which calls a cycle makes (the floor check, instruction counts).
inline constexpr uint32_t kSmallRoutes = 16384;
inline constexpr uint32_t kMaxRecords = 4096;
inline constexpr uint32_t kNextHops = 8;
inline constexpr uint32_t kPassedOver = 3;  // next hops a record passes over when its path says so
inline constexpr uint32_t kFirstIf = 100;   // L3 interface of next hop i: kFirstIf + i
inline constexpr uint32_t kFirstPort = 1;   // out port of next hop i: kFirstPort + i
inline constexpr uint32_t kFirstVsi = 500;  // VSI of interface i: kFirstVsi + i
inline constexpr uint32_t kOtherVsi = 900;  // the chosen interface's VSI in "changed" cycles

enum class Family { V4, V6 };

// What the records meet before the next hop that resolves them.
enum class Path {
    First,        // the first next hop resolves
    NoNeighbour,  // the first kPassedOver have no neighbour: ARP miss hand-off, ND miss
    PortDown,     // the first kPassedOver sit on ports that are down (IPv4: the only link check)
    NoVsi,        // the first kPassedOver have interfaces without a VSI
};

// One shape of stored records: the family, how many next hops their routes
// carry, the path to the resolving next hop, and the configuration's ECMP mark.
struct Shape {
    Family family = Family::V4;
    uint32_t nextHops = 1;
    Path path = Path::First;
    bool ecmpMark = false;

    uint32_t chosen() const { return path == Path::First ? 0u : kPassedOver; }
    std::string name() const;  // "v4/first8", "v6/ndmiss", ...
};

// The shapes every benchmark covers, IPv4 first.
std::vector<Shape> allShapes();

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

// Route table sizes of the world; takes effect only before the first world().
void setWorldSize(uint32_t routes4, uint32_t routes6);

// Builds the world once (recording off) and returns the chassis.
sim::Chassis& world();

// Stores `records` configurations and mirror-ARP records of one shape on the
// main board (ERSPAN_AddArp with the main board current), observe indexes
// 0..records-1, each destination inside a different route of the big table.
// Returns false when a record did not resolve through the shape's chosen next
// hop with its ECMP flag.
bool storeRecords(const Shape& shape, uint32_t records);

// Configures `ports` observe ports of one family through the mirror core
// (addObservePort: configuration, AddArp, AddAib, programming), observe
// indexes 0..ports-1, one next hop each. False when a port was not programmed.
bool addObservePorts(Family family, uint32_t ports);

// The L3 service keeps every ARP-miss stop, hand-off and ND-miss request it
// was sent; over the millions of cycles of a timing run that record would
// outgrow the memory (and a 32-bit address space). Once it holds more than
// `kept` entries, this gives the main board a fresh L3 service holding the
// same tables, next hops and breaks, and the chosen interface's VSI
// unflipped. Call it between cycles, untimed; with 0, before every counted
// cycle, so that no cycle pays for the record's growth more than another.
inline constexpr size_t kL3HistoryKept = size_t{1} << 16;
void forgetL3History(size_t kept = kL3HistoryKept);

// The VSI of the chosen next hop's interface: its own, or kOtherVsi when
// flipped. Every stored record resolves through that next hop, so a flip
// changes every record's out info on the next cycle.
void flipChosenVsi(bool flipped);

// True when every stored record of the main board carries the chosen
// interface's VSI as flipChosenVsi(flipped) set it.
bool recordsFollow(bool flipped);

}  // namespace bench

#endif
