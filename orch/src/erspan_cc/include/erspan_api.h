/*
 * SPDX-License-Identifier: Apache-2.0
 * Exported entry points of the ERSPAN resolution library.
 *
 *   #include <erspan_cc/erspan_api.h>            this header and the records
 *   #include <erspan_cc/platform/mirr_db.h>      the services the library imports
 *
 * The mirror core is the only caller. Every result is an unsigned 32-bit code:
 * 0 = success, 1 = the library's own failure (no usable next hop, missing
 * record data, allocation failure, null argument), anything else a failure
 * code of a called service passed back unchanged. Records passed by pointer
 * belong to the caller and live for the call. The library keeps no state:
 * everything it remembers is in the mirror database.
 *
 * Failure codes of the services. A service answers 0 for success and any
 * other value for a failure; the library tells failures apart only where a
 * service's contract says so (MIRR_L3_AllocAib's 2, resources short, which
 * ERSPAN_AllocAibRes and ERSPAN_AddAib pass back as 2). A code the library
 * passes back reaches the mirror core unchanged, so a service should not
 * fail with 1, the library's own code. docs/platform.md gives, service by
 * service, what the library does with a failure.
 *
 * An observe port's life on the main board. The mirror core first stores the
 * port's PortObserveCfg in the mirror database (the library reads it back,
 * see ERSPAN_ArpRefresh), then calls ERSPAN_AddArp (resolve and store the
 * mirror-ARP record), ERSPAN_AddAib (allocate and store the AIB pair) and
 * programs the port from ERSPAN_GetRouteInfo. ERSPAN_GetRouteInfo needs both
 * stored records: without the AIB pair it fails with the database's read code
 * (after writing the route fields). Removal goes the other way: ERSPAN_DelAib,
 * ERSPAN_DelArp, then the mirror core takes its port down itself (the library
 * takes observe ports down only in the refresh).
 *
 * The timer. The library has no timer of its own: the mirror core calls
 * ERSPAN_ProcTimerEvent at a period of its choosing, and each tick resolves
 * every stored record again, so a change of route or neighbour is followed
 * within one period. The README's "Refresh cycle speed" gives a cycle's cost.
 *
 * Threads. The library takes no locks and starts no threads. The mirror core
 * serialises the calls of one board: at most one entry point that reaches the
 * mirror database or the L3 service runs at a time. Two kinds of entry point
 * touch nothing but their arguments and may run on any thread at any time:
 * the record builders (ERSPAN_SetArpEntryKey, ERSPAN_SetMirrorArpDataByArp,
 * ERSPAN_SetArpMissData, ERSPAN_SetNdEntryKey, ERSPAN_SetNdMissData,
 * ERSPAN_SetMirrorArpDataByNd, ERSPAN_Ipv6AddressNtohl,
 * ERSPAN_SetNewArpByOldArp; memcpy_s and memset_s must then be thread-safe),
 * and the timer callback ERSPAN_ProcTimerEvent, which calls MIRR_QueueMsgSend
 * and, when that fails, the two report calls, and nothing else.
 *
 * Re-entrancy. A service may call back into the library on the same thread:
 * every entry point keeps its state on its own stack, so a nested call is
 * safe, and it sees the database as the outer call has left it so far. The
 * outer call goes on with what it had read before: the refresh cycle walks
 * the list it read at its start, and a refresh stores its new record after
 * removing the observe ports and before adding them again, so a route-info
 * query from inside MIRR_AddNonDynObservPort sees the new record, while a
 * nested delete of that record from inside the removal calls is undone by
 * the store that follows. The cost is stack: a nested call adds its own depth to the depth of
 * the outer call at the service, and each service's own frames come on top.
 * The 32-bit build's worst depths (the README lists each entry point): the
 * refresh cycle (ERSPAN_ProcTimerMsg, ERSPAN_RefreshAllArp) 864 bytes,
 * ERSPAN_AddArp 656, ERSPAN_GetRouteInfo 368, ERSPAN_ProcTimerEvent 80. A
 * mirror queue that delivers synchronously runs the whole cycle inside
 * MIRR_QueueMsgSend, on the timer's stack: about 950 bytes plus the
 * services' frames; a route-info query inside the refresh's port programming
 * at most 1232 bytes. The timer's context must allow that, or the queue must
 * deliver later from the mirror task.
 *
 * Alignment. Records typed in erspan_records.h are handed in at their type's
 * alignment (4 bytes; 8 for the records with 64-bit fields on 64-bit hosts),
 * as C objects of that type are. The two answer buffers that the mirror core
 * may carve out of a larger message, RouteInfo (ERSPAN_GetRouteInfo and its
 * helpers) and ArpMissData (ERSPAN_SetArpMissData), may start at any address:
 * the library writes them byte for byte.
 *
 * This header compiles as C89, C99, C11 and as C++.
 */
#ifndef ERSPAN_API_H
#define ERSPAN_API_H

#include "erspan_records.h"

/* Version of the library and of its headers. */
#define ERSPAN_VERSION_MAJOR 0
#define ERSPAN_VERSION_MINOR 1
#define ERSPAN_VERSION_PATCH 0
/* One number for #if tests: 0x00MMmmpp. */
#define ERSPAN_VERSION \
    ((ERSPAN_VERSION_MAJOR << 16) | (ERSPAN_VERSION_MINOR << 8) | ERSPAN_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ERSPAN_BUILDING_LIBRARY) && defined(__GNUC__)
#define ERSPAN_EXPORT __attribute__((visibility("default")))
#else
#define ERSPAN_EXPORT
#endif

/* ---- IPv4 next-hop resolution ---- */

/* Resolves cfg->dipV4 through the route and ARP tables into rec. 0: resolved,
 * neighbour fields, isResolved, isDirect (and isEcmp by the ECMP rule) written.
 * 1: not resolved, rec unchanged. Borrows a 4096-byte item buffer from the
 * mirror memory for the call.
 * The ECMP rule (both families): isEcmp is set to 1 when the route has two or
 * more next hops (usable or not), cfg->outIfIndex is 0, cfg->ecmpInhibit is 0
 * and cfg->ecmpMark is exactly 1; otherwise isEcmp keeps rec's value (0 in a
 * record the library builds). The next hop taken is the first acceptable one
 * in the route's order either way. */
ERSPAN_EXPORT uint32_t ERSPAN_GetOutPort(MirrorArp *rec, const PortObserveCfg *cfg);

/* Tries count next hops in order and copies the first acceptable ARP
 * neighbour into rec. 0: accepted; 1: none (count 0 makes no service call). */
ERSPAN_EXPORT uint32_t ERSPAN_GetOutPortByArp(MirrorArp *rec, const PortObserveCfg *cfg,
                                              const NhpItem *items, uint32_t count,
                                              uint32_t routeFlags);

/* Writes family 0, ipAddr word 0 = dipV4, vrId and vrfIndex; nothing else. */
ERSPAN_EXPORT void ERSPAN_SetArpEntryKey(const PortObserveCfg *cfg, ArpEntry *entry);

/* Copies the neighbour data of entry and vsiIndex into rec; no flag is set. */
ERSPAN_EXPORT void ERSPAN_SetMirrorArpDataByArp(const ArpEntry *entry, uint32_t vsiIndex,
                                                MirrorArp *rec);

/* Writes first, second, 0 and third at offsets 0, 8, 24, 40 of data. */
ERSPAN_EXPORT void ERSPAN_SetArpMissData(uint32_t first, uint32_t second, uint32_t third,
                                         ArpMissData *data);

/* ---- IPv6 next-hop resolution ---- */

/* IPv6 twin of ERSPAN_GetOutPort, through the ND table; borrows a 5632-byte
 * item buffer. Next hops without a usable ND entry get an ND-miss request. */
ERSPAN_EXPORT uint32_t ERSPAN_GetOutPortV6(MirrorArp *rec, const PortObserveCfg *cfg);

/* IPv6 twin of ERSPAN_GetOutPortByArp. 0: accepted; 1: none. */
ERSPAN_EXPORT uint32_t ERSPAN_GetOutPortByNd(MirrorArp *rec, const PortObserveCfg *cfg,
                                             const NhpItemV6 *items, uint32_t count,
                                             uint32_t routeFlags);

/* Writes family 1, vrId, vrfIndex and dipV6 as stored (network order). */
ERSPAN_EXPORT void ERSPAN_SetNdEntryKey(const PortObserveCfg *cfg, ArpEntry *entry);

/* Writes vrId, vrfIndex, the 16 address bytes unchanged and ifIndex. */
ERSPAN_EXPORT void ERSPAN_SetNdMissData(const PortObserveCfg *cfg, const uint32_t addr[4],
                                        uint32_t ifIndex, NdMissData *data);

/* Copies the ND neighbour data of entry and vsiIndex into rec; nhIpV4 untouched. */
ERSPAN_EXPORT void ERSPAN_SetMirrorArpDataByNd(const ArpEntry *entry, uint32_t vsiIndex,
                                               MirrorArp *rec);

/* Converts four words from network to host order in place (key form). */
ERSPAN_EXPORT void ERSPAN_Ipv6AddressNtohl(uint32_t words[4]);

/* ---- Mirror-ARP store ---- */

/* Main board only, ipType non-zero: builds, resolves, announces (table-sync 2)
 * and writes the record of cfg, also when resolution failed. 0, or the code of
 * the database write. cfg is not tested for null. */
ERSPAN_EXPORT uint32_t ERSPAN_AddArp(const PortObserveCfg *cfg);

/* Main board only, ipType non-zero: reads, announces (table-sync 3) and deletes
 * the record of cfg, then writes its outIfIndex into cfg->outIfIndex, so that
 * the caller learns which out interface the observe port was using (the one
 * whose programming it now takes down); a caller that keeps its configuration
 * passes a copy. 0, or the code of the database read or delete. */
ERSPAN_EXPORT uint32_t ERSPAN_DelArp(PortObserveCfg *cfg);

/* Stores rec as handed in, on any board, with no table-sync. 0 or the write's code. */
ERSPAN_EXPORT uint32_t ERSPAN_WriteMirrorArp(const MirrorArp *rec);

/* ---- Route-info query ---- */

/* Fills the listed fields of out from the stored MirrorArp, the address pair of
 * cfg and the stored AibRes; other bytes keep the caller's value. 1 when cfg is
 * null or the record has no out interface, else the database's code. */
ERSPAN_EXPORT uint32_t ERSPAN_GetRouteInfo(const PortObserveCfg *cfg, RouteInfo *out);

/* MirrorArp fields, then sipV4 and dipV4. */
ERSPAN_EXPORT uint32_t ERSPAN_GetRouteInfoV4(RouteInfo *out, const PortObserveCfg *cfg);

/* MirrorArp fields, then dipV6 and sipV6, byte for byte. */
ERSPAN_EXPORT uint32_t ERSPAN_GetRouteInfoV6(RouteInfo *out, const PortObserveCfg *cfg);

/* outIfIndex, nhAttr, vsiIndex, nhTag, isEcmp from the stored MirrorArp. */
ERSPAN_EXPORT uint32_t ERSPAN_ReadOutInfoFromDb(RouteInfo *out, const PortObserveCfg *cfg);

/* aib2Id, low 32 bits of aib2Ver, aib1Id, low 32 bits of aib1Ver. */
ERSPAN_EXPORT uint32_t ERSPAN_GetAibId(const PortObserveCfg *cfg, RouteInfo *out);

/* ---- AIB allocation on the main board ---- */

/* Allocates aib2 and, by the allocation form of the aib1 rule, aib1 under the
 * owner key obIndex; frees aib2 again when aib1 fails. Writes obIndex and the
 * ids and versions into res, never vrId. 0, 2 = short, or the L3 code. */
ERSPAN_EXPORT uint32_t ERSPAN_AllocAibRes(uint8_t obIndex, AibRes *res);

/* Main board, addFlag 1, ipType non-zero: allocates the pair, announces it
 * (table-sync 5) and stores it with vrId 0. 0, 2, or the failing code. Any
 * other addFlag answers 0 with nothing done.
 * The storing rule: the pair is allocated for, and stored under, vrId 0 and
 * the low 8 bits of cfg->obIndex, while ERSPAN_GetRouteInfo and ERSPAN_DelAib
 * look it up under (cfg->vrId, cfg->obIndex). Only configurations with vrId 0
 * and obIndex below 256 meet their pair again: with obIndex 300 the pair is
 * stored under (0, 44), the route-info query fails, ERSPAN_DelAib answers the
 * read's code and the two AIBs and the stored pair stay (and obIndex 44's
 * pair is replaced). Keep observe indexes below 256 and vrId 0. */
ERSPAN_EXPORT uint32_t ERSPAN_AddAib(const PortObserveCfg *cfg, uint32_t addFlag);

/* Main board, ipType non-zero: reads the stored pair, frees aib2 and (strict
 * form) aib1, announces table-sync 6 and deletes it. A failed free is reported
 * and the deletion goes on. 0, or the read's or delete's code. */
ERSPAN_EXPORT uint32_t ERSPAN_DelAib(const PortObserveCfg *cfg);

/* ---- AIB hold and binding on the other boards ---- */

/* Holds one AIB under the owner key obIndex (all 32 bits). 0 or the hold's code. */
ERSPAN_EXPORT uint32_t ERSPAN_HoldAibRes(uint32_t obIndex, uint32_t aibKind, uint32_t aibId,
                                         uint64_t aibVer);

/* Stores res, then holds its AIBs (SMB/CMB) and binds the pair (SMB/CMB, LPU).
 * No table-sync. 0 or the code of the first step that failed. */
ERSPAN_EXPORT uint32_t ERSPAN_AddAibRes(const AibRes *res);

/* Deletes res, then frees its AIBs (SMB/CMB) and unbinds the pair (SMB/CMB,
 * LPU). No table-sync. 0 or the code of the first step that failed. */
ERSPAN_EXPORT uint32_t ERSPAN_DelAibRes(const AibRes *res);

/* ---- Periodic refresh ---- */

/* Timer callback: queues one 8-byte TimerMsg (12, 1) and does nothing else. */
ERSPAN_EXPORT void ERSPAN_ProcTimerEvent(void);

/* Runs one refresh cycle over every stored record. 0 after any cycle, 1 for a
 * null message. The message's contents are not read. */
ERSPAN_EXPORT uint32_t ERSPAN_ProcTimerMsg(const TimerMsg *msg);

/* Reads all stored records and refreshes each, in list order; frees the list. */
ERSPAN_EXPORT void ERSPAN_RefreshAllArp(void);

/* Refreshes one stored record. 0: changed, announced (table-sync 4), observe
 * ports re-programmed, stored; 1: unchanged; else the re-programming's code.
 * The refresh reads the record's PortObserveCfg twice, under two keys: the
 * change detection under (vrId, obIndex), the re-programming under
 * (0, obIndex). A mirror core with vrId 0 stores it once; one with another
 * vrId must store it under both keys (the same bytes), or the record is never
 * found changed (first read) or its ports are never re-programmed (second). */
ERSPAN_EXPORT uint32_t ERSPAN_ArpRefresh(const MirrorArp *oldRec);

/* Starts newRec from the identity and configuration fields of oldRec. */
ERSPAN_EXPORT void ERSPAN_SetNewArpByOldArp(const MirrorArp *oldRec, MirrorArp *newRec);

/* ---- Change detection ---- */

/* Reads the configuration of oldRec, under (oldRec->vrId, oldRec->obIndex), and
 * resolves newRec again. 1: out info
 * changed; 0: unchanged, also after a failed read or for an unknown ipType.
 * Sends the ARP-head message (table-sync 21, twice) when the neighbour data moved. */
ERSPAN_EXPORT uint32_t ERSPAN_TimerOutInfoIsDiff(const MirrorArp *oldRec, MirrorArp *newRec);

/* IPv4 resolution and comparison. 1 = changed, 0 = unchanged. */
ERSPAN_EXPORT uint32_t ERSPAN_TimerOutInfoIsDiffV4(const MirrorArp *oldRec, MirrorArp *newRec,
                                                   const PortObserveCfg *cfg);

/* IPv6 resolution and comparison. 1 = changed, 0 = unchanged. */
ERSPAN_EXPORT uint32_t ERSPAN_TimerOutInfoIsDiffV6(const MirrorArp *oldRec, MirrorArp *newRec,
                                                   const PortObserveCfg *cfg);

/* Sends the 76-byte ArpHeadMsg of rec and cfg as table-sync 21, syncPhase 1
 * then 0. Returns the result of the second send. */
ERSPAN_EXPORT uint32_t MIRR_RefreshArpHeadByDynRes(const MirrorArp *rec, const PortObserveCfg *cfg);

/* ---- Observe-port re-programming ---- */

/* Removes the observe ports of rec->obIndex, stores rec and adds the ports
 * again. 0; 1 when the configuration read (under (0, rec->obIndex)) failed;
 * else the write's code (the ports then stay removed). */
ERSPAN_EXPORT uint32_t ERSPAN_RefreshErspanOb(const MirrorArp *rec);

#ifdef __cplusplus
}
#endif

#endif /* ERSPAN_API_H */
