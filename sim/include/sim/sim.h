// SPDX-License-Identifier: Apache-2.0
// The simulated switch, all of it: include this in tests and tools.
#ifndef ERSPAN_SIM_SIM_H
#define ERSPAN_SIM_SIM_H

#include "sim/addr.h"
#include "sim/aib.h"
#include "sim/board.h"
#include "sim/bus_faults.h"
#include "sim/bytes.h"
#include "sim/chassis.h"
#include "sim/codes.h"
#include "sim/describe.h"
#include "sim/faults.h"
#include "sim/fib.h"
#include "sim/journal.h"
#include "sim/l3.h"
#include "sim/memory.h"
#include "sim/mirror_core.h"
#include "sim/mirror_db.h"
#include "sim/names.h"
#include "sim/observe.h"
#include "sim/outage.h"
#include "sim/queue.h"
#include "sim/reports.h"

#endif
