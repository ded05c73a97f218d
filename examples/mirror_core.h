/*
 * SPDX-License-Identifier: Apache-2.0
 * A small mirror core for one main board: the in-memory tables behind every
 * service the ERSPAN library imports, and the calls the walk-through in
 * main.c makes on them. Each services_*.c file defines the services of one
 * platform header.
 */
#ifndef EXAMPLE_MIRROR_CORE_H
#define EXAMPLE_MIRROR_CORE_H

#include <erspan_cc/erspan_api.h>

#include <stddef.h>
#include <stdint.h>

#define EX_MAX_ENTRIES 8u
#define EX_MAX_HOPS 4u

/* ---- Mirror database (services_db.c) ---- */

/* Stores the observe configuration the mirror core keeps for an index. */
void ex_db_put_config(const PortObserveCfg *cfg);
void ex_db_del_config(const PortObserveCfg *cfg);
/* The stored mirror-ARP record of (vrId, obIndex), or null. */
const MirrorArp *ex_db_mirror_arp(uint32_t vrId, uint32_t obIndex);
/* Records of each kind still stored. */
uint32_t ex_db_count(void);
/* Table-sync messages announced with tableId so far. */
uint32_t ex_db_syncs(uint32_t tableId);

/* ---- Mirror core (services_core.c) ---- */

/* Where the observe port of an index sends its copies, as programmed. */
typedef struct ExObservePort {
    uint32_t programmed;
    RouteInfo info;
    uint32_t removals;
} ExObservePort;

/* Programs the observe port of cfg from the library's route-info answer. */
uint32_t ex_core_program_port(const PortObserveCfg *cfg);
void ex_core_unprogram_port(uint32_t obIndex);
const ExObservePort *ex_core_port(uint32_t obIndex);
/* The mirror task: hands every queued message to the library. */
void ex_core_run_mirror_task(void);

/* ---- L3 service (services_l3.c) ---- */

void ex_l3_add_interface(uint32_t ifIndex, uint32_t vsi, uint32_t port);
void ex_l3_set_route(uint32_t prefix, uint32_t length, uint32_t nhIp, uint32_t ifIndex);
void ex_l3_add_neighbour(uint32_t ip, const uint8_t mac[6], uint32_t port);
/* AIBs allocated or held and not yet given back. */
uint32_t ex_l3_aibs_in_use(void);

/* ---- Memory and reports (services_platform.c) ---- */

uint32_t ex_mem_blocks_outstanding(void);
/* Diagnostic-log reports so far: each one is a failure the library saw. */
uint32_t ex_report_failures(void);

#endif
