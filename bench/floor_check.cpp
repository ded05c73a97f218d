// Checks that the floor makes the library's service calls: for each case of
// the refresh benchmark (with a few records), one cycle of the library and
// one of the floor run with the journal on, and their sequences of service
// calls must be equal. Prints the first difference and exits 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "erspan_api.h"
#include "floor_cycle.h"
#include "world.h"

namespace {

std::vector<std::string> serviceCalls(sim::Chassis& chassis, size_t mark) {
    std::vector<std::string> names;
    for (const sim::Call& call : chassis.journal().since(mark)) {
        if (call.kind == sim::CallKind::Service) {
            names.push_back(call.name);
        }
    }
    return names;
}

template <class F>
std::vector<std::string> cycleCalls(sim::Chassis& chassis, F&& cycle) {
    const size_t mark = chassis.journal().mark();
    cycle();
    std::vector<std::string> names = serviceCalls(chassis, mark);
    chassis.pump();
    return names;
}

bool check(bench::Family family, uint32_t hops, bool changed) {
    const char* label = family == bench::Family::V4 ? "v4" : "v6";
    if (!bench::storeRecords(family, 3, hops)) {
        std::printf("%s/%unh: a record did not resolve\n", label, hops);
        return false;
    }
    sim::Chassis& chassis = bench::world();
    chassis.setRecording(true);
    if (changed) {
        bench::setFirstVsi(bench::kOtherVsi);
    }
    const std::vector<std::string> lib = cycleCalls(chassis, [] {
        TimerMsg msg{};
        msg.msgType = ERSPAN_TIMER_MSG_TYPE;
        msg.msgValue = ERSPAN_TIMER_MSG_VALUE;
        (void)ERSPAN_ProcTimerMsg(&msg);
    });
    if (changed) {
        bench::setFirstVsi(bench::kFirstVsi);
    }
    const std::vector<std::string> floor =
        cycleCalls(chassis, [] { (void)bench::floorRefreshCycle(); });
    chassis.setRecording(false);
    chassis.journal().clear();
    chassis.reports().clear();
    const char* what = changed ? "changed" : "unchanged";
    for (size_t i = 0; i < lib.size() || i < floor.size(); ++i) {
        const std::string a = i < lib.size() ? lib[i] : "(end)";
        const std::string b = i < floor.size() ? floor[i] : "(end)";
        if (a != b) {
            std::printf("%s/%unh/%s: call %zu differs: library %s, floor %s\n", label, hops, what,
                        i, a.c_str(), b.c_str());
            return false;
        }
    }
    std::printf("%s/%unh/%s: %zu service calls, the same in both\n", label, hops, what,
                lib.size());
    return true;
}

}  // namespace

int main() {
    bool ok = true;
    for (const bench::Family family : {bench::Family::V4, bench::Family::V6}) {
        for (const uint32_t hops : {1u, 8u}) {
            for (const bool changed : {false, true}) {
                ok = check(family, hops, changed) && ok;
            }
        }
    }
    return ok ? 0 : 1;
}
