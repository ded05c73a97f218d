// SPDX-License-Identifier: Apache-2.0
// The refresh cycle over N stored records against its floor (floor_cycle.h),
// timed in pairs, with nothing but the C++ library: it runs on the 32-bit
// target build as on the host.
//
//   erspan_refresh_timing [--pairs P] [--reps R] [--records 32,256,4096] [--only TEXT]
//   valgrind --tool=callgrind --collect-atstart=no erspan_refresh_timing --instructions
//
// A case is a shape of records (world.h) and "unchanged" or "changed"; in a
// changed case the chosen next hop's VSI flips before every cycle, so that
// every record changes. A pair is one cycle of the library (ERSPAN_ProcTimerMsg
// on a timer message, as the mirror core runs it on a dequeued message) and
// one of the floor, in alternating order, each timed alone; the pump after
// each cycle and the flips are not timed. Each repetition prints one JSON line
// with the medians over its pairs: ns per record of each side, the ratio
// library/floor and the library's cost beyond the floor in ns per record,
// both taken pair by pair, and the load average when it ended.
//
// --instructions runs each case at N = 256 on a small route table, four
// cycles of each side in the order library, floor, floor, library, ..., with
// callgrind collecting only inside the cycles, and dumps the count of each
// cycle under "<case>/<records>/<lib|floor>/<cycle>": the instruction counts
// do not depend on the table's size or on the machine's load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ERSPAN_BENCH_CALLGRIND 1
#else
#define ERSPAN_BENCH_CALLGRIND 0
#endif

#include "erspan_api.h"
#include "floor_cycle.h"
#include "world.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Side { Library, Floor };

struct Options {
    uint32_t pairs = 30;
    uint32_t reps = 5;
    std::vector<uint32_t> records{32, 256, 4096};
    std::string only;
    bool instructions = false;
};

struct Case {
    bench::Shape shape;
    bool changed = false;
    std::string name() const { return shape.name() + (changed ? "/changed" : "/unchanged"); }
};

// A changed case alternates the chosen VSI, so that each cycle changes every record.
class Driver {
public:
    explicit Driver(const Case& c) : case_(c) {}

    void before()
    {
        if (case_.changed) {
            flipped_ = !flipped_;
            bench::flipChosenVsi(flipped_);
        }
    }

    static void run(Side side)
    {
        if (side == Side::Library) {
            TimerMsg msg{};
            msg.msgType = ERSPAN_TIMER_MSG_TYPE;
            msg.msgValue = ERSPAN_TIMER_MSG_VALUE;
            (void)ERSPAN_ProcTimerMsg(&msg);
        } else {
            (void)bench::floorRefreshCycle();
        }
    }

    double timed(Side side)
    {
        before();
        const Clock::time_point start = Clock::now();
        run(side);
        const Clock::time_point stop = Clock::now();
        bench::world().pump();
        forget();
        return std::chrono::duration<double, std::nano>(stop - start).count();
    }

    bool followed() const { return bench::recordsFollow(flipped_); }

    // After a fresh L3 service the chosen VSI is unflipped again.
    void forget(size_t kept = bench::kL3HistoryKept)
    {
        bench::forgetL3History(kept);
        bench::flipChosenVsi(flipped_);
    }

private:
    Case case_;
    bool flipped_ = false;
};

std::vector<Case> allCases(const std::string& only)
{
    std::vector<Case> cases;
    for (const bench::Shape& shape : bench::allShapes()) {
        for (const bool changed : {false, true}) {
            const Case c{shape, changed};
            if (only.empty() || c.name().find(only) != std::string::npos) {
                cases.push_back(c);
            }
        }
    }
    return cases;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string loadAverage()
{
    std::string text;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f) != nullptr) {
            text = line;
        }
        std::fclose(f);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

bool timeCase(const Case& c, uint32_t records, const Options& options)
{
    if (!bench::storeRecords(c.shape, records)) {
        std::fprintf(stderr, "%s/%u: a record did not resolve as the case says\n", c.name().c_str(),
                     records);
        return false;
    }
    Driver driver(c);
    // One untimed pair warms the caches.
    (void)driver.timed(Side::Library);
    (void)driver.timed(Side::Floor);
    for (uint32_t rep = 0; rep < options.reps; ++rep) {
        std::vector<double> lib;
        std::vector<double> floor;
        std::vector<double> ratio;
        std::vector<double> beyond;
        for (uint32_t pair = 0; pair < options.pairs; ++pair) {
            const bool libFirst = pair % 2 == 0;
            const double first = driver.timed(libFirst ? Side::Library : Side::Floor);
            const double second = driver.timed(libFirst ? Side::Floor : Side::Library);
            const double l = libFirst ? first : second;
            const double f = libFirst ? second : first;
            lib.push_back(l / records);
            floor.push_back(f / records);
            ratio.push_back(l / f);
            beyond.push_back((l - f) / records);
        }
        std::printf(
            "{\"case\":\"%s\",\"records\":%u,\"rep\":%u,\"pairs\":%u,\"lib_ns\":%.1f,"
            "\"floor_ns\":%.1f,\"ratio\":%.4f,\"beyond_ns\":%.1f,\"load\":\"%s\"}\n",
            c.name().c_str(), records, rep, options.pairs, median(lib), median(floor),
            median(ratio), median(beyond), loadAverage().c_str());
        std::fflush(stdout);
    }
    if (!driver.followed()) {
        std::fprintf(stderr, "%s/%u: the last cycle did not store what the case expects\n",
                     c.name().c_str(), records);
        return false;
    }
    return true;
}

constexpr uint32_t kCountedRecords = 256;
constexpr uint32_t kCountedCycles = 8;

bool countCase(const Case& c)
{
    if (!bench::storeRecords(c.shape, kCountedRecords)) {
        std::fprintf(stderr, "%s: a record did not resolve as the case says\n", c.name().c_str());
        return false;
    }
    Driver driver(c);
    (void)driver.timed(Side::Library);
    (void)driver.timed(Side::Floor);
    // library, floor, floor, library, ...: the switch's state (its maps, the
    // allocator's free lists) evolves over the cycles alike for both sides.
    for (uint32_t i = 0; i < kCountedCycles; ++i) {
        const Side side = (i % 4 == 0 || i % 4 == 3) ? Side::Library : Side::Floor;
        driver.forget(0);
        driver.before();
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        Driver::run(side);
        CALLGRIND_TOGGLE_COLLECT;
        const std::string name = c.name() + "/" + std::to_string(kCountedRecords) +
                                 (side == Side::Library ? "/lib/" : "/floor/") + std::to_string(i);
        CALLGRIND_DUMP_STATS_AT(name.c_str());
        bench::world().pump();
    }
    return driver.followed();
}

bool parseRecords(const char* text, std::vector<uint32_t>& out)
{
    out.clear();
    std::string list = text;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const unsigned long n =
            std::strtoul(list.substr(start, comma - start).c_str(), nullptr, 10);
        if (n == 0 || n > bench::kMaxRecords) {
            return false;
        }
        out.push_back(static_cast<uint32_t>(n));
        start = comma + 1;
    }
    return !out.empty();
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--pairs" && hasValue) {
            options.pairs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--reps" && hasValue) {
            options.reps = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--records" && hasValue) {
            if (!parseRecords(argv[++i], options.records)) {
                return false;
            }
        } else if (arg == "--only" && hasValue) {
            options.only = argv[++i];
        } else if (arg == "--instructions") {
            options.instructions = true;
        } else {
            return false;
        }
    }
    return options.pairs >= 1 && options.reps >= 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--pairs P] [--reps R] [--records N,N,...] [--only TEXT] "
                     "[--instructions]\n",
                     argv[0]);
        return 2;
    }
    if (options.instructions && ERSPAN_BENCH_CALLGRIND == 0) {
        std::fprintf(stderr, "built without valgrind/callgrind.h: no --instructions\n");
        return 2;
    }
    const std::vector<Case> cases = allCases(options.only);
    if (options.instructions) {
        bench::setWorldSize(bench::kSmallRoutes, bench::kSmallRoutes);
    }
    std::printf(
        "{\"bits\":%zu,\"compiler\":\"%s\",\"routes4\":%u,\"routes6\":%u,\"load\":\"%s\"}\n",
        sizeof(void*) * 8, __VERSION__,
        options.instructions ? bench::kSmallRoutes : bench::kRoutes4,
        options.instructions ? bench::kSmallRoutes : bench::kRoutes6, loadAverage().c_str());
    (void)bench::world();
    bool ok = true;
    for (const Case& c : cases) {
        if (options.instructions) {
            ok = countCase(c) && ok;
            continue;
        }
        for (const uint32_t records : options.records) {
            ok = timeCase(c, records, options) && ok;
        }
    }
    return ok ? 0 : 1;
}
