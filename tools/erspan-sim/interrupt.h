// SPDX-License-Identifier: Apache-2.0
// SIGINT and SIGTERM during a run: the handler only notes the signal; the
// runner looks between statements and between a tick's cycles, tells that
// the run was interrupted and stops, so that what was told so far reaches
// the output (a redirected run included) and the exit status says so. A
// second signal ends the process at once.
#ifndef ERSPAN_SIM_TOOL_INTERRUPT_H
#define ERSPAN_SIM_TOOL_INTERRUPT_H

namespace erspan_sim {

void catchInterrupts();
// The signal that interrupted the run; 0 while none has.
int interruptSignal();
const char* signalName(int signal);

}  // namespace erspan_sim

#endif
