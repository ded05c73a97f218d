/*
 * SPDX-License-Identifier: Apache-2.0
 * Mirror database, supplied by the mirror core.
 *
 * Every call returns 0 on success and a non-zero code otherwise; the library
 * passes a failure code on unchanged. Records are copied in and out: the
 * database keeps its own copies. Keys are the 8-byte (vrId, obIndex) pair.
 */
#ifndef ERSPAN_PLATFORM_MIRR_DB_H
#define ERSPAN_PLATFORM_MIRR_DB_H

#include <erspan_cc/erspan_records.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the caller's 88-byte configuration stored under key. */
uint32_t MIRR_DB_ReadMirrPortObserveCfg(const MirrorKey *key, PortObserveCfg *cfg);

/* Fills the caller's record stored under key; non-zero when there is none. */
uint32_t MIRR_DB_ReadMirrMirrorArp(const MirrorKey *key, MirrorArp *rec);
/* Stores rec under its own (vrId, obIndex), replacing an existing one. */
uint32_t MIRR_DB_WriteMirrMirrorArp(const MirrorArp *rec);
uint32_t MIRR_DB_DelMirrMirrorArp(const MirrorKey *key);

/* List readers. The caller sets *list to null and *count to 0 first. The list
 * is allocated from the mirror memory (g_mirrMemHandle) and belongs to the
 * caller afterwards, who frees it with ZALD_MemFree_F whenever *list is
 * non-null, also when the read failed. Records lie back to back. */
uint32_t MIRR_DB_MirrMirrorArpReadAll(MirrorArp **list, uint32_t *count);
uint32_t MIRR_DB_ReadDynResourceAll(DynResource **list, uint32_t *count);

uint32_t MIRR_DB_ReadMirrAibRes(const MirrorKey *key, AibRes *res);
/* Stores res under its own (vrId, obIndex). */
uint32_t MIRR_DB_WriteMirrAibRes(const AibRes *res);
uint32_t MIRR_DB_DelMirrAibRes(const MirrorKey *key);

/* Announces a table change to the other boards; data is copied before the call
 * returns. The library sends it before the change it announces and ignores
 * the result. */
uint32_t MIRR_DBTblMsgSync(uint32_t tableId, const void *data, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
