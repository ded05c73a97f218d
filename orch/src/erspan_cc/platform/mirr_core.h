/*
 * SPDX-License-Identifier: Apache-2.0
 * Mirror core services: board roles, capacities, observe-port programming
 * and the mirror queue.
 *
 * Role answers are non-zero for "yes". Where a call is documented as 0 =
 * success, any other value is a failure code. The observe-port calls are
 * used only by the re-programming of a changed record, which ignores their
 * results.
 */
#ifndef ERSPAN_PLATFORM_MIRR_CORE_H
#define ERSPAN_PLATFORM_MIRR_CORE_H

#include <erspan_cc/erspan_records.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t MIRR_IsMmb(void);             /* non-zero on the main board */
uint32_t MIRR_IsSmbOrCmb(void);        /* non-zero on SMB and CMB boards */
uint32_t MIRR_GetLpuCapability(void);  /* non-zero on boards with the LPU capability */
uint32_t MIRR_IsNeedDynAllocRes(void); /* 1 = observe resources allocated dynamically */

/* 0 = success and *value set. Item 0 is the aib1 capacity. */
uint32_t MIRR_INTF_GetCapacity(uint32_t item, uint32_t *value);
/* 2 = aib1 is needed. */
uint32_t MIRR_GetAllocAib1ResFlag(void);

/* Sets *mirrorId for the observe index; type 0 is the only one the library uses. */
uint32_t MIRR_GetMirrIdByObIndexAndType(uint32_t type, uint32_t obIndex, uint32_t *mirrorId);
/* Fills both 160-byte buffers for the observe port named by key; isDyn 0 for the
 * non-dynamic port, 1 for a dynamic resource. */
uint32_t MIRR_GetObservInfoForDel(const PortObserveCfg *cfg, const ObservDelKey *key,
                                  uint32_t isDyn, ObservDelInfo *obsInfo, PortDelInfo *portInfo);
uint32_t MIRR_INTF_DelObserPort(const ObservDelInfo *obsInfo, const PortDelInfo *portInfo);
uint32_t MIRR_ProcessObserveForMcid(uint32_t mirrorId, uint32_t mcid, uint32_t op);
uint32_t MIRR_AddNonDynObservPort(const PortObserveCfg *cfg, uint32_t mirrorId);
/* list: count DynResource entries, only read; the caller keeps ownership. */
uint32_t MIRR_AddDynObservPort(uint32_t obIndex, const DynResource *list, uint32_t count);

/* 0 = a copy of msg is queued for the mirror task; msg need not outlive the call. */
uint32_t MIRR_QueueMsgSend(const void *msg, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
