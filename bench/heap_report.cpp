// SPDX-License-Identifier: Apache-2.0
// Heap of one refresh cycle over 256 stored records, from the mirror
// memory's accounting: how many blocks the cycle takes, how many it gives
// back, and the most it holds at once. The library may take exactly the
// record list, one next-hop buffer per resolution and, per changed record,
// the dynamic-resource list; everything is back before the cycle returns.
#include <cstdio>

#include "erspan_api.h"
#include "world.h"

namespace {

constexpr uint32_t kRecords = 256;

struct CycleHeap {
    uint64_t allocs = 0;
    uint64_t frees = 0;
    uint64_t peakBytes = 0;
    uint64_t peakBlocks = 0;
    uint64_t leftBytes = 0;
};

CycleHeap measureCycle()
{
    sim::Chassis& c = sim::chassis();
    sim::MirrorMemory& memory = c.memory();
    const uint64_t allocsBefore = memory.allocCount();
    const uint64_t freesBefore = memory.freeCount();
    const uint64_t bytesBefore = memory.currentBytes();
    const uint64_t blocksBefore = memory.allocCount() - memory.freeCount();
    memory.resetPeak();
    const TimerMsg msg{ERSPAN_TIMER_MSG_TYPE, ERSPAN_TIMER_MSG_VALUE};
    (void)ERSPAN_ProcTimerMsg(&msg);
    CycleHeap heap;
    heap.allocs = memory.allocCount() - allocsBefore;
    heap.frees = memory.freeCount() - freesBefore;
    heap.peakBytes = memory.peakBytes() - bytesBefore;
    heap.peakBlocks = memory.peakCount() - blocksBefore;
    heap.leftBytes = memory.currentBytes() - bytesBefore;
    c.pump();
    return heap;
}

void report(const char* family, const char* kind, const CycleHeap& heap)
{
    std::printf("| %s | %s | %llu | %llu | %llu | %llu | %llu |\n", family, kind,
                static_cast<unsigned long long>(heap.allocs),
                static_cast<unsigned long long>(heap.frees),
                static_cast<unsigned long long>(heap.peakBlocks),
                static_cast<unsigned long long>(heap.peakBytes),
                static_cast<unsigned long long>(heap.leftBytes));
}

bool run(bench::Family family, const char* name)
{
    if (!bench::storeRecords(bench::Shape{family, 1, bench::Path::First, false}, kRecords)) {
        std::fprintf(stderr, "heap_report: %s records did not resolve\n", name);
        return false;
    }
    report(name, "unchanged", measureCycle());
    bench::flipChosenVsi(true);
    report(name, "all changed", measureCycle());
    const bool changed = bench::recordsFollow(true);
    bench::flipChosenVsi(false);
    (void)measureCycle();
    if (!changed) {
        std::fprintf(stderr, "heap_report: %s records did not change\n", name);
    }
    return changed;
}

}  // namespace

int main()
{
    bench::world();
    // One dynamic resource, so that every re-programming reads a real list.
    sim::Board& main = sim::chassis().board(sim::kMainBoard);
    DynResource resource{};
    resource.resType = ERSPAN_DYN_RES_TYPE_SKIPPED;
    main.db().dynResources().push_back(resource);
    std::printf("Heap of one refresh cycle over %u records (mirror memory accounting)\n\n",
                kRecords);
    std::printf(
        "| family | cycle | blocks taken | blocks given back | most blocks at once | "
        "most bytes at once | bytes left after |\n|---|---|---:|---:|---:|---:|---:|\n");
    const bool ok = run(bench::Family::V4, "IPv4") && run(bench::Family::V6, "IPv6");
    return ok ? 0 : 1;
}
