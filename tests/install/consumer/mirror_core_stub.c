/* SPDX-License-Identifier: Apache-2.0
 * Calls one entry point through the installed headers, named as an
 * integrator names them. */
#include <erspan_cc/erspan_api.h>
#include <erspan_cc/platform/mirr_db.h>

uint32_t MirrorCoreResolve(MirrorArp *rec, const PortObserveCfg *cfg)
{
    return ERSPAN_GetOutPort(rec, cfg);
}
