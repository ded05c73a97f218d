/* SPDX-License-Identifier: Apache-2.0
 * The public headers compile as C: the layouts are pinned there by
 * static_assert, so compiling this file in both builds checks them as C. */
#include "erspan_api.h"
#include "mirr_core.h"
#include "mirr_db.h"
#include "mirr_l3.h"
#include "mirr_report.h"
#include "secure_mem.h"
#include "zald_mem.h"

#include <stdio.h>

int main(void)
{
    printf("MirrorArp %u, PortObserveCfg %u, AibRes %u, AibKey %u, AibHandle %u\n",
           (unsigned)sizeof(MirrorArp), (unsigned)sizeof(PortObserveCfg), (unsigned)sizeof(AibRes),
           (unsigned)sizeof(AibKey), (unsigned)sizeof(AibHandle));
    return 0;
}
