/*
 * SPDX-License-Identifier: Apache-2.0
 * The mirror database (erspan_cc/platform/mirr_db.h): three small tables
 * keyed by (vrId, obIndex), each keeping its own copies of the records.
 */
#include "mirror_core.h"

#include <erspan_cc/platform/mirr_db.h>
#include <erspan_cc/platform/zald_mem.h>

#include <string.h>

/* Keeps observe configurations, mirror-ARP records and AIB records in three fixed arrays of
   EX_MAX_ENTRIES rows. FIND_ROW turns a key into a row number, or picks a free row for an insert,
   and the keyed reads, writes and deletes go through it before they touch a record. Records are
   copied by value in and out, except that ex_db_mirror_arp lends a pointer into its table.
   Configurations enter through ex_db_put_config, and the MIRR_DB_ services here only read them. A
   table-sync announcement changes no record and only raises a counter. */
typedef struct Row {
    int used;
    MirrorKey key;
} Row;

/* Static storage starts zeroed, so used is 0 and the rows of the three tables are free without any
   setup call. */
static struct {
    Row row;
    PortObserveCfg cfg;
} configs[EX_MAX_ENTRIES];
static struct {
    Row row;
    MirrorArp rec;
} arps[EX_MAX_ENTRIES];
static struct {
    Row row;
    AibRes res;
} aibs[EX_MAX_ENTRIES];
/* Indexed by tableId, so only ids 0 to 31 have a counter. */
static uint32_t syncs[32];

/* Codes of this database: 0 = done, anything else a failure. */
#define DB_OK 0u
#define DB_NOT_FOUND 0x1001u
#define DB_FULL 0x1002u

static int same_key(const Row *row, uint32_t vrId, uint32_t obIndex)
{
    return row->used && row->key.vrId == vrId && row->key.obIndex == obIndex;
}

/* The row of the key, or a free row when insert is set, or -1. */
#define FIND_ROW(table, vrId, obIndex, insert, found)                                 \
    do {                                                                              \
        (found) = -1;                                                                 \
        for (int i_ = 0; i_ < (int)EX_MAX_ENTRIES; ++i_) {                            \
            if (same_key(&(table)[i_].row, (vrId), (obIndex))) {                      \
                (found) = i_;                                                         \
                break;                                                                \
            }                                                                         \
        }                                                                             \
        for (int i_ = 0; (found) < 0 && (insert) && i_ < (int)EX_MAX_ENTRIES; ++i_) { \
            if (!(table)[i_].row.used) {                                              \
                (found) = i_;                                                         \
            }                                                                         \
        }                                                                             \
    } while (0)

void ex_db_put_config(const PortObserveCfg *cfg)
{
    int i;
    FIND_ROW(configs, cfg->vrId, cfg->obIndex, 1, i);
    /* A key already stored gets its own row back and is overwritten. With a new key and all 8 rows
       taken, i stays -1 and the configuration is dropped without any sign to the caller. */
    if (i >= 0) {
        configs[i].row = (Row){1, {cfg->vrId, cfg->obIndex}};
        configs[i].cfg = *cfg;
    }
}

void ex_db_del_config(const PortObserveCfg *cfg)
{
    int i;
    FIND_ROW(configs, cfg->vrId, cfg->obIndex, 0, i);
    if (i >= 0) {
        configs[i].row.used = 0;
    }
}

/* The pointer refers to the live row, not to a copy. A later write of the same key shows through
   it, and after a delete the row can be reused for another key, so fetch it again after each
   change. */
const MirrorArp *ex_db_mirror_arp(uint32_t vrId, uint32_t obIndex)
{
    int i;
    FIND_ROW(arps, vrId, obIndex, 0, i);
    return (i >= 0) ? &arps[i].rec : NULL;
}

uint32_t ex_db_count(void)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        /* used is only ever 0 or 1, so the sum is a count of records. An index with a
           configuration, a mirror-ARP record and an AIB record adds 3. */
        count += (uint32_t)(configs[i].row.used + arps[i].row.used + aibs[i].row.used);
    }
    return count;
}

uint32_t ex_db_syncs(uint32_t tableId)
{
    return (tableId < 32u) ? syncs[tableId] : 0u;
}

uint32_t MIRR_DB_ReadMirrPortObserveCfg(const MirrorKey *key, PortObserveCfg *cfg)
{
    int i;
    FIND_ROW(configs, key->vrId, key->obIndex, 0, i);
    /* On a miss cfg is left as the caller passed it, so only the return code tells whether it
       holds a record. */
    if (i < 0) {
        return DB_NOT_FOUND;
    }
    *cfg = configs[i].cfg;
    return DB_OK;
}

uint32_t MIRR_DB_ReadMirrMirrorArp(const MirrorKey *key, MirrorArp *rec)
{
    int i;
    FIND_ROW(arps, key->vrId, key->obIndex, 0, i);
    if (i < 0) {
        return DB_NOT_FOUND;
    }
    *rec = arps[i].rec;
    return DB_OK;
}

uint32_t MIRR_DB_WriteMirrMirrorArp(const MirrorArp *rec)
{
    int i;
    FIND_ROW(arps, rec->vrId, rec->obIndex, 1, i);
    /* Reached only for a new key while all 8 rows are in use; replacing the record of a stored key
       still works in a full table. */
    if (i < 0) {
        return DB_FULL;
    }
    arps[i].row = (Row){1, {rec->vrId, rec->obIndex}};
    arps[i].rec = *rec;
    return DB_OK;
}

uint32_t MIRR_DB_DelMirrMirrorArp(const MirrorKey *key)
{
    int i;
    FIND_ROW(arps, key->vrId, key->obIndex, 0, i);
    /* Deleting is not idempotent: a second delete of the same key returns DB_NOT_FOUND. */
    if (i < 0) {
        return DB_NOT_FOUND;
    }
    arps[i].row.used = 0;
    return DB_OK;
}

/* The list is the caller's: one block of mirror memory, records back to
 * back, none at all when there is nothing to list. */
uint32_t MIRR_DB_MirrMirrorArpReadAll(MirrorArp **list, uint32_t *count)
{
    uint32_t stored = 0;
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        stored += (uint32_t)arps[i].row.used;
    }
    /* Success with neither list nor count written. The caller must set them to null and 0
       beforehand to recognise the empty case. */
    if (stored == 0u) {
        return DB_OK;
    }
    /* Sized for exactly the rows counted above. The copy loop tests the same flags, so with rows 0
       and 5 in use stored is 2 and n also ends at 2. */
    MirrorArp *copy = ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo,
                                      stored * (uint32_t)sizeof(MirrorArp), __FILE__, __LINE__);
    /* DB_FULL here means that mirror memory gave no block; the outputs are again untouched. */
    if (copy == NULL) {
        return DB_FULL;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        if (arps[i].row.used) {
            copy[n++] = arps[i].rec;
        }
    }
    *list = copy;
    *count = n;
    return DB_OK;
}

/* This board allocates no observe resources dynamically: an empty list. */
uint32_t MIRR_DB_ReadDynResourceAll(DynResource **list, uint32_t *count)
{
    (void)list;
    (void)count;
    /* As the outputs are not written, the caller sees an empty list only through the values it set
       before the call. */
    return DB_OK;
}

uint32_t MIRR_DB_ReadMirrAibRes(const MirrorKey *key, AibRes *res)
{
    int i;
    FIND_ROW(aibs, key->vrId, key->obIndex, 0, i);
    if (i < 0) {
        return DB_NOT_FOUND;
    }
    *res = aibs[i].res;
    return DB_OK;
}

uint32_t MIRR_DB_WriteMirrAibRes(const AibRes *res)
{
    int i;
    FIND_ROW(aibs, res->vrId, res->obIndex, 1, i);
    if (i < 0) {
        return DB_FULL;
    }
    aibs[i].row = (Row){1, {res->vrId, res->obIndex}};
    aibs[i].res = *res;
    return DB_OK;
}

uint32_t MIRR_DB_DelMirrAibRes(const MirrorKey *key)
{
    int i;
    FIND_ROW(aibs, key->vrId, key->obIndex, 0, i);
    if (i < 0) {
        return DB_NOT_FOUND;
    }
    aibs[i].row.used = 0;
    return DB_OK;
}

/* One board, no peers: the announcements are only counted. */
uint32_t MIRR_DBTblMsgSync(uint32_t tableId, const void *data, uint32_t length)
{
    (void)data;
    (void)length;
    if (tableId < 32u) {
        ++syncs[tableId];
    }
    return 0u;
}
