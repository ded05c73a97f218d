// SPDX-License-Identifier: Apache-2.0
// The agent's running mode: one loop over the refresh timer (a real timer,
// the backstop), rtnetlink's notifications, the control socket and the
// signals.
//
// A route, neighbour, rule or link change is followed at once: the first
// notification of a burst makes a tick as soon as the socket is drained;
// later ones within the coalescing window (--debounce) ride on one more
// tick at the window's end, so a link going down that withdraws many routes
// costs two ticks, not one per route. SIGINT and SIGTERM end the loop,
// SIGHUP reloads the file, SIGUSR1 prints the data plane's counters.
#ifndef ERSPAN_AGENT_EVENT_LOOP_H
#define ERSPAN_AGENT_EVENT_LOOP_H

#include <cstdint>
#include <functional>
#include <string>

#include "agent.h"
#include "commands.h"
#include "control_server.h"
#include "erspan_linux/netlink.h"

namespace erspan_agent {

struct LoopOptions {
    uint32_t periodMs = 1000;
    uint32_t debounceMs = 10;  // the coalescing window after an early tick
    uint64_t forMs = 0;        // stop by itself after this long; 0 = until a signal
    bool earlyTicks = true;    // false: the timer alone refreshes
};

// What the loop serves besides the agent; every part may be absent.
struct LoopServices {
    ControlServer* control = nullptr;
    CommandContext* commands = nullptr;
    AccessPolicy access{};
    // SIGHUP: the file read again and applied (the outcome printed by it).
    std::function<void()> reload{};
    // Every notification read, before the loop decides on a tick.
    std::function<void(const nlmsghdr&)> notification{};
};

// Blocks the signals the loop takes (SIGINT, SIGTERM, SIGHUP, SIGUSR1) so
// that they arrive through it only; call before anything else can be
// interrupted.
bool blockStopSignals(std::string& error);

// Runs until a stop signal, a shutdown request or forMs. 0 when stopped so;
// 2 with error set when the kernel or a timer failed.
int runLoop(Agent& agent, erspan_linux::RtNetlink& events, const LoopOptions& options,
            std::string& error, const LoopServices& services = {});

}  // namespace erspan_agent

#endif
