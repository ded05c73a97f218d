// The agent's running mode: the refresh timer every period (a real timer),
// and an early tick when rtnetlink reports a route, neighbour or link
// change, debounced so that a burst of notifications (a link going down
// withdraws many routes) makes one tick. SIGINT and SIGTERM end it; SIGUSR1
// prints the data plane's counters.
#ifndef ERSPAN_AGENT_EVENT_LOOP_H
#define ERSPAN_AGENT_EVENT_LOOP_H

#include <cstdint>
#include <string>

#include "agent.h"
#include "erspan_linux/netlink.h"

namespace erspan_agent {

struct LoopOptions {
    uint32_t periodMs = 1000;
    uint32_t debounceMs = 10;
    uint64_t forMs = 0;  // stop by itself after this long; 0 = until a signal
    bool earlyTicks = true;  // false: the timer alone refreshes
};

// The notification groups the early tick listens to.
uint32_t changeGroups();

// Blocks SIGINT, SIGTERM and SIGUSR1 so that they arrive through the loop only;
// call before anything else can be interrupted.
bool blockStopSignals(std::string& error);

// Runs until a stop signal or forMs. 0 when stopped so; 2 with error set
// when the kernel or a timer failed.
int runLoop(Agent& agent, erspan_linux::RtNetlink& events, const LoopOptions& options,
            std::string& error);

}  // namespace erspan_agent

#endif
