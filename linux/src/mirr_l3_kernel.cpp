// SPDX-License-Identifier: Apache-2.0
// The route, neighbour, learning, VSI and interface-state services of
// mirr_l3.h, answered by the kernel (KernelL3::current()). The rest of the
// platform is the simulated switch's, one main board in process; these
// calls take the same path as its services (journal, fault rules), so that
// a trace of the agent reads like one of erspan-sim.
#include "erspan_linux/kernel_l3.h"
#include "l3_services.h"

namespace {

struct KernelAnswers {
    static erspan_linux::KernelL3* answering(sim::detail::ServiceCall&)
    {
        return erspan_linux::KernelL3::current();
    }
};

}  // namespace

ERSPAN_SIM_DEFINE_L3_SERVICES(KernelAnswers)
