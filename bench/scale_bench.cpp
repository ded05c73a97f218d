// SPDX-License-Identifier: Apache-2.0
// Scale figures: loading the route tables, and a whole mirror-core tick over
// 256 configured observe ports.
//
//   Scale/FibLoad4/1000000   a Fib4 filled with a million generated routes
//   Scale/FibLoad6/200000    a Fib6 filled with 200 000 generated routes
//   Scale/Tick/v4/256/<unchanged|changed>
//       core().tick: ERSPAN_ProcTimerEvent, the queue drained into
//       ERSPAN_ProcTimerMsg, and the pump (syncs delivered, re-added ports
//       programmed through ERSPAN_GetRouteInfo); "changed" flips the first
//       next hop's VSI before each tick, untimed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "world.h"

namespace {

using Clock = std::chrono::steady_clock;

// The benchmark library takes manual iteration times in seconds, whatever unit the results are
// shown in, so the clock difference becomes a double in seconds.
double seconds(Clock::time_point start, Clock::time_point stop)
{
    return std::chrono::duration<double>(stop - start).count();
}

// Prefixes and next hops are made once, before the loop, so each iteration times only the filling
// of an empty table. The seed is the one build() uses, so at the same count this loads the same
// prefixes as the world's table.
void fibLoad4(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    const std::vector<sim::Prefix4> prefixes = bench::makePrefixes4(count, 0xF1B4);
    const std::vector<sim::NextHop4> hops = bench::nextHops4(1);
    size_t loaded = 0;
    for (auto _ : state) {
        auto fib = std::make_unique<sim::Fib4>();
        const auto start = Clock::now();
        for (const sim::Prefix4& p : prefixes) {
            fib->add(sim::Route4{p, hops, 0});
        }
        const auto stop = Clock::now();
        state.SetIterationTime(seconds(start, stop));
        // Read after the clock has stopped. The routes counter shows this size, which can be below
        // count when generated prefixes repeat, while ns_per_route divides by count.
        loaded = fib->size();
        fib.reset();  // untimed
    }
    state.counters["routes"] = static_cast<double>(loaded);
    // The flags divide value times iterations by the total time and then invert it. For 1,000,000
    // routes the value is 0.001; at 0.2 s per iteration the rate is 0.005, inverted 200, which
    // reads as ns per route.
    state.counters["ns_per_route"] = benchmark::Counter(
        static_cast<double>(count) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void fibLoad6(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    const std::vector<sim::Prefix6> prefixes = bench::makePrefixes6(count, 0xF1B6);
    const std::vector<sim::NextHop6> hops = bench::nextHops6(1);
    size_t loaded = 0;
    for (auto _ : state) {
        auto fib = std::make_unique<sim::Fib6>();
        const auto start = Clock::now();
        for (const sim::Prefix6& p : prefixes) {
            fib->add(sim::Route6{p, hops, 0});
        }
        const auto stop = Clock::now();
        state.SetIterationTime(seconds(start, stop));
        loaded = fib->size();
        fib.reset();
    }
    state.counters["routes"] = static_cast<double>(loaded);
    state.counters["ns_per_route"] = benchmark::Counter(
        static_cast<double>(count) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The library may run this function several times to settle the iteration count, so it sets up its
// ports anew on each entry.
void tick(benchmark::State& state, bool changed)
{
    const auto ports = static_cast<uint32_t>(state.range(0));
    if (!bench::addObservePorts(bench::Family::V4, ports)) {
        state.SkipWithError("an observe port was not programmed");
        return;
    }
    sim::Chassis& chassis = bench::world();
    sim::Board& main = chassis.board(sim::kMainBoard);
    // False matches the world at this point even if an earlier run ended flipped, because
    // addObservePorts gives each next hop interface its own VSI again.
    bool flipped = false;
    for (auto _ : state) {
        if (changed) {
            flipped = !flipped;
            bench::flipChosenVsi(flipped);
        }
        const auto start = Clock::now();
        const uint32_t handed = chassis.core().tick(sim::kMainBoard);
        const auto stop = Clock::now();
        state.SetIterationTime(seconds(start, stop));
        // A tick that handed over no timer message would have timed no refresh, so the run is
        // reported as an error instead of a fast figure.
        if (handed != 1) {
            state.SkipWithError("the tick did not hand one timer message");
            return;
        }
    }
    // The records show that the refresh ran; the last port shows that the new VSI also reached the
    // programmed ports. With one next hop the expected VSI is 500, or 900 after an odd number of
    // flips.
    const sim::ProgrammedPort* last = main.observe().port(ports - 1);
    const uint32_t vsi = flipped ? bench::kOtherVsi : bench::kFirstVsi;
    if (!bench::recordsFollow(flipped) || last == nullptr || !last->programmed ||
        last->info.vsiIndex != vsi) {
        state.SkipWithError("the ticks did not leave what the case expects");
        return;
    }
    state.counters["ports"] = ports;
    state.counters["ns_per_port"] = benchmark::Counter(
        static_cast<double>(ports) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Manual time keeps the building and destruction of the table out of the result. The iteration
// count is fixed at three because each one loads the whole table.
BENCHMARK(fibLoad4)
    ->Name("Scale/FibLoad4")
    ->Arg(bench::kRoutes4)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fibLoad6)
    ->Name("Scale/FibLoad6")
    ->Arg(bench::kRoutes6)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tick, unchanged, false)
    ->Name("Scale/Tick/v4/unchanged")
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tick, changed, true)
    ->Name("Scale/Tick/v4/changed")
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
