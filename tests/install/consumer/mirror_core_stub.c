/* Calls one entry point through the installed headers. */
#include <erspan_api.h>

uint32_t MirrorCoreResolve(MirrorArp *rec, const PortObserveCfg *cfg)
{
    return ERSPAN_GetOutPort(rec, cfg);
}
