/*
 * SPDX-License-Identifier: Apache-2.0
 * L3 service of the mirror core: routes, neighbours, interfaces, AIBs and the
 * forwarding interface's AIB binding.
 *
 * IPv4 addresses are host-order numbers; IPv6 addresses are in key form (four
 * host-order words). Records are only read by the service unless stated.
 */
#ifndef ERSPAN_PLATFORM_MIRR_L3_H
#define ERSPAN_PLATFORM_MIRR_L3_H

#include <erspan_cc/erspan_records.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes at most capacity next hops of the longest-prefix route into items,
 * sets *flags (bit 1 = direct route) and returns the number written: 1 to
 * capacity (always ERSPAN_NHP_ITEM_CAPACITY, 128), 0 when there is no route.
 * The library takes 0, and any count above capacity, as no route (it never
 * reads past the buffer): the resolution fails with 1. */
uint32_t MIRR_L3_GetAllNhpItem(const RouteKey *key, NhpItem *items, uint32_t capacity,
                               uint32_t *flags);
uint32_t MIRR_L3_GetAllNhpItemV6(const RouteKeyV6 *key, NhpItemV6 *items, uint32_t capacity,
                                 uint32_t *flags);

/* 0 = the neighbour of entry's key exists and its result fields are filled.
 * The service only looks the neighbour up: the library itself then rejects
 * a fake entry, a port that is down (MIRR_IFM_IsIfIndexLinkUp, IPv4) and a
 * port other than the configuration's out interface. */
uint32_t MIRR_L3_BindArp(ArpEntry *entry);
uint32_t MIRR_L3_GetNdByKey(ArpEntry *entry);

/* Neighbour learning: stop, record and start. Results are ignored. */
uint32_t MIRR_L3_StopArpMiss(uint32_t obIndex);
uint32_t MIRR_L3_SaveArpMissData(uint32_t obIndex, const ArpEntry *entry);
uint32_t MIRR_L3_TriggerNdMiss(const NdMissData *missData, uint32_t op);

/* 0 = *vsi set to the VSI index of the L3 interface. */
uint32_t MIRR_L3_GetVsiIndex(uint32_t ifIndex, uint32_t *vsi);

/* AIBs, always with application id 15. 0 = success; allocation answers 2 when
 * resources are short. The allocation fills handle->aibVer and aibId; free and
 * hold read them. Note the argument order of the hold: key before request. */
uint32_t MIRR_L3_AllocAib(uint32_t appId, const AibRequest *request, const AibKey *key,
                          AibHandle *handle);
uint32_t MIRR_L3_FreeAib(uint32_t appId, const AibRequest *request, const AibHandle *handle);
uint32_t MIRR_L3_HoldAib(uint32_t appId, const AibKey *key, const AibRequest *request,
                         const AibHandle *handle);

/* Non-zero: ERSPAN traffic may leave through the L3 interface / the port is up. */
uint32_t MIRR_IFM_IsIfIndexSupportByErspan(uint32_t ifIndex);
uint32_t MIRR_IFM_IsIfIndexLinkUp(uint32_t ifIndex);

/* Forwarding interface: op 1 binds the pair to the observe index, 0 unbinds. */
uint32_t MIRR_INTF_SetMirrAib(uint32_t obIndex, uint32_t op, const AibPair *pair);

#ifdef __cplusplus
}
#endif

#endif
