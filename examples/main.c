/*
 * SPDX-License-Identifier: Apache-2.0
 * Walk-through of one ERSPAN observe port on a main board: add it, resolve
 * it, tick, move it by a route change, remove it, and check that nothing is
 * left: no record, no AIB, no block of mirror memory, no failure reported.
 * Exits 0 when every step went as expected.
 */
#include "mirror_core.h"

#include <stdio.h>
#include <string.h>

static int failed;

#define EXPECT(condition)                                                            \
    do {                                                                             \
        if (!(condition)) {                                                          \
            fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #condition); \
            failed = 1;                                                              \
        }                                                                            \
    } while (0)

static uint32_t ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

/* The timer fires; later the mirror task drains its queue. */
static void tick(void)
{
    ERSPAN_ProcTimerEvent();
    ex_core_run_mirror_task();
}

static void print_port(const char *step, uint32_t obIndex)
{
    const ExObservePort *port = ex_core_port(obIndex);
    printf("%-28s observe port %u: %s, out port %u, vsi %u, aib2 %u, aib1 %u, removals %u\n", step,
           (unsigned)obIndex, port->programmed ? "programmed" : "not programmed",
           (unsigned)port->info.outIfIndex, (unsigned)port->info.vsiIndex,
           (unsigned)port->info.aib2Id, (unsigned)port->info.aib1Id, (unsigned)port->removals);
}

int main(void)
{
    printf("erspan_cc %d.%d.%d\n", ERSPAN_VERSION_MAJOR, ERSPAN_VERSION_MINOR,
           ERSPAN_VERSION_PATCH);

    /* Two L3 interfaces, each on a port that is up, and their neighbours. */
    const uint8_t macA[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x01};
    const uint8_t macB[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x02};
    ex_l3_add_interface(10, 500, 3);
    ex_l3_add_interface(11, 501, 4);
    ex_l3_add_neighbour(ipv4(10, 1, 0, 1), macA, 3);
    ex_l3_add_neighbour(ipv4(10, 2, 0, 1), macB, 4);
    ex_l3_set_route(ipv4(10, 9, 0, 0), 16, ipv4(10, 1, 0, 1), 10);

    /* The observe configuration: mirror copies towards 10.9.0.9. */
    PortObserveCfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.obIndex = 7;
    cfg.ipType = ERSPAN_IP_TYPE_V4;
    cfg.dipV4 = ipv4(10, 9, 0, 9);
    cfg.sipV4 = ipv4(192, 0, 2, 1);
    ex_db_put_config(&cfg);

    /* Add: the record (resolved now), the AIB pair, then the port itself. */
    EXPECT(ERSPAN_AddArp(&cfg) == 0u);
    EXPECT(ERSPAN_AddAib(&cfg, 1u) == 0u);
    EXPECT(ex_core_program_port(&cfg) == 0u);
    const MirrorArp *rec = ex_db_mirror_arp(0, 7);
    EXPECT(rec != NULL && rec->isResolved == 1u && rec->outIfIndex == 3u);
    EXPECT(rec != NULL && memcmp(rec->nhMac, macA, 6) == 0);
    EXPECT(ex_core_port(7)->info.outIfIndex == 3u && ex_core_port(7)->info.vsiIndex == 500u);
    EXPECT(ex_core_port(7)->info.aib2Id != 0u && ex_core_port(7)->info.aib1Id != 0u);
    EXPECT(ex_l3_aibs_in_use() == 2u);
    print_port("added and resolved:", 7);

    /* A tick with nothing changed leaves the port alone. */
    tick();
    EXPECT(ex_core_port(7)->programmed && ex_core_port(7)->removals == 0u);
    EXPECT(ex_db_syncs(ERSPAN_SYNC_ARP_REFRESH) == 0u);
    print_port("tick, nothing changed:", 7);

    /* The route moves to the other next hop: the next tick re-programs it. */
    ex_l3_set_route(ipv4(10, 9, 0, 0), 16, ipv4(10, 2, 0, 1), 11);
    tick();
    rec = ex_db_mirror_arp(0, 7);
    EXPECT(rec != NULL && rec->outIfIndex == 4u && memcmp(rec->nhMac, macB, 6) == 0);
    EXPECT(ex_core_port(7)->programmed && ex_core_port(7)->removals == 1u);
    EXPECT(ex_core_port(7)->info.outIfIndex == 4u && ex_core_port(7)->info.vsiIndex == 501u);
    EXPECT(ex_db_syncs(ERSPAN_SYNC_ARP_REFRESH) == 1u);
    print_port("tick after the route moved:", 7);

    /* Remove: the port, its AIB pair, its record, its configuration. */
    ex_core_unprogram_port(7);
    EXPECT(ERSPAN_DelAib(&cfg) == 0u);
    EXPECT(ERSPAN_DelArp(&cfg) == 0u);
    EXPECT(cfg.outIfIndex == 4u); /* the out port the observe port was using */
    ex_db_del_config(&cfg);
    print_port("removed:", 7);

    EXPECT(ex_db_count() == 0u);
    EXPECT(ex_l3_aibs_in_use() == 0u);
    EXPECT(ex_mem_blocks_outstanding() == 0u);
    EXPECT(ex_report_failures() == 0u);
    printf("left: %u records, %u AIBs, %u blocks of mirror memory, %u failures reported\n",
           (unsigned)ex_db_count(), (unsigned)ex_l3_aibs_in_use(),
           (unsigned)ex_mem_blocks_outstanding(), (unsigned)ex_report_failures());
    printf("%s\n", failed ? "FAILED" : "ok");
    return failed;
}
