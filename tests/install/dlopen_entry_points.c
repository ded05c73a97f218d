/*
 * SPDX-License-Identifier: Apache-2.0
 * The entry points the example's walk-through calls, reached through dlopen
 * and dlsym instead of a link with -lerspan_cc, as by a mirror core that
 * loads the library at run time. The library is the file ERSPAN_LIBRARY
 * names, loaded with RTLD_NOW on first use; a failed load prints dlerror()
 * and exits 3.
 */
#include <erspan_cc/erspan_api.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void *library(void)
{
    static void *handle;
    if (handle == NULL) {
        const char *path = getenv("ERSPAN_LIBRARY");
        handle = dlopen(path != NULL ? path : "liberspan_cc.so.0", RTLD_NOW);
        if (handle == NULL) {
            printf("dlopen: %s\n", dlerror());
            exit(3);
        }
    }
    return handle;
}

/* Sets *fn to the entry point name once. ISO C has no cast from a data to a
 * function pointer: the address is copied. */
static void look_up(const char *name, void *fn, size_t size)
{
    void *address = NULL;
    memcpy(&address, fn, size < sizeof(address) ? size : sizeof(address));
    if (address != NULL) {
        return;
    }
    address = dlsym(library(), name);
    if (address == NULL) {
        printf("dlsym: %s\n", dlerror());
        exit(3);
    }
    memcpy(fn, &address, size);
}

typedef uint32_t (*CfgFn)(const PortObserveCfg *);
typedef uint32_t (*CfgFlagFn)(const PortObserveCfg *, uint32_t);
typedef uint32_t (*MutableCfgFn)(PortObserveCfg *);
typedef uint32_t (*RouteInfoFn)(const PortObserveCfg *, RouteInfo *);
typedef void (*VoidFn)(void);
typedef uint32_t (*TimerMsgFn)(const TimerMsg *);

uint32_t ERSPAN_AddArp(const PortObserveCfg *cfg)
{
    static CfgFn fn;
    look_up("ERSPAN_AddArp", &fn, sizeof(fn));
    return fn(cfg);
}

uint32_t ERSPAN_DelArp(PortObserveCfg *cfg)
{
    static MutableCfgFn fn;
    look_up("ERSPAN_DelArp", &fn, sizeof(fn));
    return fn(cfg);
}

uint32_t ERSPAN_AddAib(const PortObserveCfg *cfg, uint32_t addFlag)
{
    static CfgFlagFn fn;
    look_up("ERSPAN_AddAib", &fn, sizeof(fn));
    return fn(cfg, addFlag);
}

uint32_t ERSPAN_DelAib(const PortObserveCfg *cfg)
{
    static CfgFn fn;
    look_up("ERSPAN_DelAib", &fn, sizeof(fn));
    return fn(cfg);
}

uint32_t ERSPAN_GetRouteInfo(const PortObserveCfg *cfg, RouteInfo *out)
{
    static RouteInfoFn fn;
    look_up("ERSPAN_GetRouteInfo", &fn, sizeof(fn));
    return fn(cfg, out);
}

void ERSPAN_ProcTimerEvent(void)
{
    static VoidFn fn;
    look_up("ERSPAN_ProcTimerEvent", &fn, sizeof(fn));
    fn();
}

uint32_t ERSPAN_ProcTimerMsg(const TimerMsg *msg)
{
    static TimerMsgFn fn;
    look_up("ERSPAN_ProcTimerMsg", &fn, sizeof(fn));
    return fn(msg);
}
