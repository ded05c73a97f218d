// SPDX-License-Identifier: Apache-2.0
// The refresh cycle per record, against the kernel of a namespace (built as
// linux_refresh_bench) or on the simulated switch (sim_refresh_bench), over
// the same network: ROUTES /30 routes from 10.64.0.0, each an ECMP route
// over 10.1.0.1 (L3 interface 1) and 10.2.0.1 (2), and RECORDS observe ports
// spread over them. Each cycle is one tick of the main board's mirror core
// (the timer event, the queue, ERSPAN_ProcTimerMsg); nothing changes
// between cycles, so every record is resolved again and found unchanged.
// It prints the median cycle per record and whole, and (against the
// kernel) the netlink requests per record, each one a round trip.
//
//   linux_refresh_bench --netns NAME [--records N] [--cycles N] [--routes N]
//   sim_refresh_bench [--records N] [--cycles N] [--routes N]
//
// The kernel variant expects the namespace made by scripts/bench-linux.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim.h"

#if ERSPAN_BENCH_KERNEL
#include "erspan_linux/kernel_l3.h"
#include "erspan_linux/netns.h"
#endif

namespace {

struct Options {
    std::string netns;
    uint32_t records = 255;  // the observe indexes whose AIBs the library gives back
    uint32_t cycles = 50;
    uint32_t routes = 100000;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        const auto number = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        if (name == "--netns") {
            o.netns = value;
        } else if (name == "--records") {
            o.records = std::clamp(number, 1u, 255u);
        } else if (name == "--cycles") {
            o.cycles = std::max(number, 1u);
        } else if (name == "--routes") {
            // /30s from 10.64.0.0 stay inside 10.0.0.0/8 up to 4M routes.
            o.routes = std::clamp(number, 1u, 4u << 20);
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

uint32_t destinationOf(uint32_t record, const Options& o)
{
    const uint32_t route = record * (o.routes / o.records);
    return sim::ipv4("10.64.0.0") + route * 4u + 1u;
}

#if !ERSPAN_BENCH_KERNEL
// The same network on the simulated switch.
void buildSimulated(const Options& o)
{
    sim::L3Service& l3 = sim::chassis().mainBoard().l3();
    for (uint32_t i = 1; i <= 2; ++i) {
        l3.addInterface(i, 4096 + i);
        l3.addPort(i);
        const uint32_t gw = sim::ipv4(i == 1 ? "10.1.0.1" : "10.2.0.1");
        l3.setArp({0, 0}, i, gw, {sim::mac("02:00:00:00:00:0" + std::to_string(i)), 0, i});
    }
    for (uint32_t r = 0; r < o.routes; ++r) {
        const uint32_t net = sim::ipv4("10.64.0.0") + r * 4u;
        l3.addRoute({0, 0}, sim::formatIpv4(net) + "/30",
                    {{sim::ipv4("10.1.0.1"), 1}, {sim::ipv4("10.2.0.1"), 2}});
    }
}
#endif

double medianNs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s [--netns NAME] [--records N] [--cycles N] [--routes N]\n",
                     argv[0]);
        return 2;
    }
    sim::reset();
#if ERSPAN_BENCH_KERNEL
    std::string error;
    if (!o.netns.empty() && !erspan_linux::enterNetns(o.netns, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    auto l3 = erspan_linux::KernelL3::open({}, error);
    if (!l3) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    erspan_linux::KernelL3::setCurrent(l3.get());
    const char* platform = "kernel";
#else
    buildSimulated(o);
    const char* platform = "simulated switch";
#endif
    sim::Chassis& chassis = sim::chassis();
    for (uint32_t r = 0; r < o.records; ++r) {
        PortObserveCfg cfg{};
        cfg.obIndex = r;
        cfg.ipType = ERSPAN_IP_TYPE_V4;
        cfg.dipV4 = destinationOf(r, o);
        chassis.core().addObservePort(cfg);
    }
    chassis.setRecording(false);
    // Warm-up: neighbours learnt, every record resolved and programmed once.
    for (int i = 0; i < 3; ++i) {
        chassis.core().tick("main");
    }
    uint32_t resolved = 0;
    for (const MirrorArp& rec : chassis.mainBoard().db().mirrorArps().rows()) {
        resolved += rec.isResolved;
    }
#if ERSPAN_BENCH_KERNEL
    const uint64_t requestsBefore = l3->netlink().requests();
#endif
    std::vector<double> perCycle;
    for (uint32_t c = 0; c < o.cycles; ++c) {
        const auto start = std::chrono::steady_clock::now();
        chassis.core().tick("main");
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        perCycle.push_back(took.count());
    }
    const double cycle = medianNs(perCycle);
    std::printf(
        "%s: %u routes, %u records (%u resolved), %u cycles: %.0f ns/record, %.2f ms/tick "
        "(median cycle)",
        platform, o.routes, o.records, resolved, o.cycles, cycle / o.records, cycle / 1e6);
#if ERSPAN_BENCH_KERNEL
    const double requests = static_cast<double>(l3->netlink().requests() - requestsBefore);
    std::printf(", %.2f netlink requests/record, %zu links in the table",
                requests / (static_cast<double>(o.records) * o.cycles), l3->linkTable().size());
#endif
    std::printf("\n");
    for (uint32_t r = 0; r < o.records; ++r) {
        chassis.core().removeObservePort(sim::key(0, r));
    }
#if ERSPAN_BENCH_KERNEL
    erspan_linux::KernelL3::setCurrent(nullptr);
#endif
    return resolved == o.records ? 0 : 1;
}
