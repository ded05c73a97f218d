// SPDX-License-Identifier: Apache-2.0
// The interrupt handler: a flag, nothing else is safe in a handler.
#include "interrupt.h"

#include <csignal>

namespace erspan_sim {
namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void onInterrupt(int signal)
{
    if (caught != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    caught = signal;
}

}  // namespace

void catchInterrupts()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

int interruptSignal()
{
    return caught;
}

const char* signalName(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

}  // namespace erspan_sim
