/*
 * Candidate checks that the ARP and ND searches share: the required out
 * interface and the VSI of the next hop's L3 interface.
 */
#include "resolve_common.h"

namespace erspan {

bool NeighbourFitsConfig(const PortObserveCfg &cfg, const ArpEntry &entry)
{
    /* A required out interface pins the observe port to one port. */
    return cfg.outIfIndex == 0u || cfg.outIfIndex == entry.outIfIndex;
}

bool LookUpVsi(uint32_t nhIfIndex, uint32_t *vsi)
{
    const uint32_t ret = MIRR_L3_GetVsiIndex(nhIfIndex, vsi);
    if (ret != ERSPAN_OK) {
        ERSPAN_REPORT_ERROR("[MIRR]Get vsi index failed ret %u, ifindex %u(%s,%d)", ret, nhIfIndex);
        return false;
    }
    return true;
}

}  // namespace erspan
