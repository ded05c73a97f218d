// SPDX-License-Identifier: Apache-2.0
// L3 services: route and neighbour look-ups, neighbour learning, VSI and
// interface state, answered by the current board's L3 tables.
#include "l3_services.h"

namespace {

struct BoardL3 {
    static sim::L3Service* answering(sim::detail::ServiceCall& call) { return &call.board().l3(); }
};

}  // namespace

ERSPAN_SIM_DEFINE_L3_SERVICES(BoardL3)
