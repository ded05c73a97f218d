// The refresh cycle over N stored records against its floor.
//
//   Refresh/<family>/<next hops>nh/<unchanged|changed>/<N>/<lib|floor>
//
// Each iteration is one cycle as the mirror core runs it on a dequeued timer
// message: ERSPAN_ProcTimerMsg (lib) or the same service calls made directly
// (floor), timed alone; the pump that follows (delivering the syncs,
// programming re-added ports) and, for "changed", the flip of the first next
// hop's VSI happen outside the timed part. Counter ns_per_record is the cycle's
// time divided by N.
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

void refresh(benchmark::State& state, Case c, Impl impl) {
    if (!bench::storeRecords(c.family, c.records, c.nextHops)) {
        state.SkipWithError("a record did not resolve");
        return;
    }
    sim::Chassis& chassis = bench::world();
    uint32_t vsi = bench::kFirstVsi;
    // One cycle untimed: warms the caches and checks that the cycle does what
    // the case says.
    if (c.changed) {
        vsi = bench::kOtherVsi;
        bench::setFirstVsi(vsi);
    }
    runCycle(impl);
    chassis.pump();
    if (!bench::recordsCarryVsi(vsi)) {
        state.SkipWithError("the cycle did not store what the case expects");
        return;
    }
    for (auto _ : state) {
        if (c.changed) {
            vsi = vsi == bench::kFirstVsi ? bench::kOtherVsi : bench::kFirstVsi;
            bench::setFirstVsi(vsi);
        }
        const auto start = std::chrono::steady_clock::now();
        runCycle(impl);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        chassis.pump();
    }
    if (!bench::recordsCarryVsi(vsi)) {
        state.SkipWithError("the last cycle did not store what the case expects");
        return;
    }
    state.counters["records"] = c.records;
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(c.records) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (const Family family : {Family::V4, Family::V6}) {
        for (const uint32_t hops : {1u, 8u}) {
            for (const bool changed : {false, true}) {
                for (const uint32_t records : {32u, 256u, 4096u}) {
                    for (const Impl impl : {Impl::Lib, Impl::Floor}) {
                        const Case c{family, hops, changed, records};
                        const std::string name = std::string("Refresh/") +
                                                 (family == Family::V4 ? "v4/" : "v6/") +
                                                 std::to_string(hops) + "nh/" +
                                                 (changed ? "changed/" : "unchanged/") +
                                                 std::to_string(records) +
                                                 (impl == Impl::Lib ? "/lib" : "/floor");
                        benchmark::RegisterBenchmark(name.c_str(), refresh, c, impl)
                            ->UseManualTime()
                            ->Unit(benchmark::kMicrosecond);
                    }
                }
            }
        }
    }
    return true;
}();

}  // namespace
