// The refresh cycle over N stored records against its floor, measured in
// pairs so that load on the machine hits both alike.
//
//   Refresh/<family>/<next hops>nh/<unchanged|changed>/<N>
//
// Each iteration runs one cycle of the library (ERSPAN_ProcTimerMsg on a timer
// message, as the mirror core runs it on a dequeued message) and one of the
// floor (the same service calls made directly, see floor_cycle.h), in
// alternating order, each timed alone. The pump after each cycle (syncs
// delivered, re-added ports programmed) and, for "changed", the flip of the
// first next hop's VSI before each cycle are not timed. The iteration time is
// the library's; counters: lib_ns and floor_ns per record, ratio lib/floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "erspan_api.h"
#include "floor_cycle.h"
#include "world.h"

namespace {

using bench::Family;

enum class Impl { Lib, Floor };

struct Case {
    Family family;
    uint32_t nextHops;
    bool changed;
    uint32_t records;
};

void runCycle(Impl impl) {
    if (impl == Impl::Lib) {
        TimerMsg msg{};
        msg.msgType = ERSPAN_TIMER_MSG_TYPE;
        msg.msgValue = ERSPAN_TIMER_MSG_VALUE;
        benchmark::DoNotOptimize(ERSPAN_ProcTimerMsg(&msg));
    } else {
        benchmark::DoNotOptimize(bench::floorRefreshCycle());
    }
}

using Clock = std::chrono::steady_clock;

// One cycle, flipped first when the case changes every record; returns its
// time in seconds.
double timedCycle(const Case& c, Impl impl, uint32_t& vsi) {
    sim::Chassis& chassis = bench::world();
    if (c.changed) {
        vsi = vsi == bench::kFirstVsi ? bench::kOtherVsi : bench::kFirstVsi;
        bench::setFirstVsi(vsi);
    }
    const auto start = Clock::now();
    runCycle(impl);
    const auto stop = Clock::now();
    chassis.pump();
    return std::chrono::duration<double>(stop - start).count();
}

void refresh(benchmark::State& state, Case c) {
    if (!bench::storeRecords(c.family, c.records, c.nextHops)) {
        state.SkipWithError("a record did not resolve");
        return;
    }
    uint32_t vsi = bench::kFirstVsi;
    // One untimed pair warms the caches; each cycle must store what the case says.
    for (const Impl impl : {Impl::Lib, Impl::Floor}) {
        (void)timedCycle(c, impl, vsi);
        if (!bench::recordsCarryVsi(vsi)) {
            state.SkipWithError("a cycle did not store what the case expects");
            return;
        }
    }
    double lib = 0;
    double floor = 0;
    uint64_t pairs = 0;
    for (auto _ : state) {
        const bool libFirst = (pairs & 1u) == 0;
        const double first = timedCycle(c, libFirst ? Impl::Lib : Impl::Floor, vsi);
        const double second = timedCycle(c, libFirst ? Impl::Floor : Impl::Lib, vsi);
        const double libTime = libFirst ? first : second;
        lib += libTime;
        floor += libFirst ? second : first;
        state.SetIterationTime(libTime);
        ++pairs;
    }
    if (!bench::recordsCarryVsi(vsi)) {
        state.SkipWithError("the last cycle did not store what the case expects");
        return;
    }
    const double perRecord = 1e9 / (static_cast<double>(pairs) * c.records);
    state.counters["records"] = c.records;
    state.counters["lib_ns"] = lib * perRecord;
    state.counters["floor_ns"] = floor * perRecord;
    state.counters["ratio"] = lib / floor;
}

const bool registered = [] {
    for (const Family family : {Family::V4, Family::V6}) {
        for (const uint32_t hops : {1u, 8u}) {
            for (const bool changed : {false, true}) {
                for (const uint32_t records : {32u, 256u, 4096u}) {
                    const Case c{family, hops, changed, records};
                    const std::string name = std::string("Refresh/") +
                                             (family == Family::V4 ? "v4/" : "v6/") +
                                             std::to_string(hops) + "nh/" +
                                             (changed ? "changed/" : "unchanged/") +
                                             std::to_string(records);
                    benchmark::RegisterBenchmark(name.c_str(), refresh, c)
                        ->UseManualTime()
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
    }
    return true;
}();

}  // namespace
