/*
 * SPDX-License-Identifier: Apache-2.0
 * The mirror core's own services (erspan_cc/platform/mirr_core.h): one main
 * board, aib1 in use, observe resources not allocated dynamically, and a
 * mirror queue that the mirror task drains later (never synchronously from
 * the timer).
 */
#include "mirror_core.h"

#include <erspan_cc/platform/mirr_core.h>

#include <string.h>

static ExObservePort ports[EX_MAX_ENTRIES];

/* The mirror queue: copies of the queued messages, drained by the mirror task. */
#define QUEUE_DEPTH 4u
static TimerMsg queue[QUEUE_DEPTH];
static uint32_t queued;

#define MIRROR_ID_BASE 100u
#define MCID_BASE 900u

uint32_t MIRR_IsMmb(void)
{
    return 1u;
}

uint32_t MIRR_IsSmbOrCmb(void)
{
    return 0u;
}

uint32_t MIRR_GetLpuCapability(void)
{
    return 0u;
}

uint32_t MIRR_IsNeedDynAllocRes(void)
{
    return 0u;
}

/* Item 0, the aib1 capacity: 1, so that aib1 is allocated and freed again. */
uint32_t MIRR_INTF_GetCapacity(uint32_t item, uint32_t *value)
{
    if (item != 0u) {
        return 1u;
    }
    *value = 1u;
    return 0u;
}

uint32_t MIRR_GetAllocAib1ResFlag(void)
{
    return 0u;
}

uint32_t MIRR_GetMirrIdByObIndexAndType(uint32_t type, uint32_t obIndex, uint32_t *mirrorId)
{
    if (type != 0u) {
        return 1u;
    }
    *mirrorId = MIRROR_ID_BASE + obIndex;
    return 0u;
}

uint32_t MIRR_GetObservInfoForDel(const PortObserveCfg *cfg, const ObservDelKey *key,
                                  uint32_t isDyn, ObservDelInfo *obsInfo, PortDelInfo *portInfo)
{
    (void)isDyn;
    memset(obsInfo, 0, sizeof(*obsInfo));
    memset(portInfo, 0, sizeof(*portInfo));
    obsInfo->mcid = MCID_BASE + key->mirrorId;
    memcpy(portInfo->opaque, &cfg->obIndex, sizeof(cfg->obIndex));
    return 0u;
}

uint32_t MIRR_INTF_DelObserPort(const ObservDelInfo *obsInfo, const PortDelInfo *portInfo)
{
    (void)obsInfo;
    uint32_t obIndex;
    memcpy(&obIndex, portInfo->opaque, sizeof(obIndex));
    if (obIndex >= EX_MAX_ENTRIES) {
        return 1u;
    }
    ex_core_unprogram_port(obIndex);
    ++ports[obIndex].removals;
    return 0u;
}

uint32_t MIRR_ProcessObserveForMcid(uint32_t mirrorId, uint32_t mcid, uint32_t op)
{
    (void)mirrorId;
    (void)mcid;
    (void)op; /* 0: the observe port left the multicast group of mcid */
    return 0u;
}

/* Programs the port again along the new path: a call back into the library,
 * which has stored the new record by now. */
uint32_t MIRR_AddNonDynObservPort(const PortObserveCfg *cfg, uint32_t mirrorId)
{
    (void)mirrorId;
    return ex_core_program_port(cfg);
}

uint32_t MIRR_AddDynObservPort(uint32_t obIndex, const DynResource *list, uint32_t count)
{
    (void)obIndex;
    (void)list;
    return (count == 0u) ? 0u : 1u;
}

uint32_t MIRR_QueueMsgSend(const void *msg, uint32_t length)
{
    if (length != sizeof(TimerMsg) || queued == QUEUE_DEPTH) {
        return 1u;
    }
    memcpy(&queue[queued++], msg, sizeof(TimerMsg));
    return 0u;
}

void ex_core_run_mirror_task(void)
{
    for (uint32_t i = 0; i < queued; ++i) {
        if (queue[i].msgType == ERSPAN_TIMER_MSG_TYPE) {
            (void)ERSPAN_ProcTimerMsg(&queue[i]);
        }
    }
    queued = 0;
}

uint32_t ex_core_program_port(const PortObserveCfg *cfg)
{
    if (cfg->obIndex >= EX_MAX_ENTRIES) {
        return 1u;
    }
    ExObservePort *port = &ports[cfg->obIndex];
    const uint32_t ret = ERSPAN_GetRouteInfo(cfg, &port->info);
    port->programmed = (ret == 0u);
    return ret;
}

void ex_core_unprogram_port(uint32_t obIndex)
{
    if (obIndex < EX_MAX_ENTRIES) {
        ports[obIndex].programmed = 0u;
    }
}

const ExObservePort *ex_core_port(uint32_t obIndex)
{
    return (obIndex < EX_MAX_ENTRIES) ? &ports[obIndex] : NULL;
}
