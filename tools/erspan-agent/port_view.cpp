// SPDX-License-Identifier: Apache-2.0
// Reading a port's view out of the main board's database and hardware.
#include "port_view.h"

#include "sim/sim.h"

namespace erspan_agent {

PortView viewOf(const PortObserveCfg& cfg)
{
    PortView view;
    view.obIndex = cfg.obIndex;
    const bool v6 = cfg.ipType == ERSPAN_IP_TYPE_V6;
    view.dip = v6 ? sim::formatIpv6(cfg.dipV6) : sim::formatIpv4(cfg.dipV4);
    sim::Board& main = sim::chassis().mainBoard();
    // Asked of the mirror core separately from the record, so it is filled even when the view ends
    // early below.
    view.programmed = main.observe().isProgrammed(cfg.obIndex);
    const std::optional<MirrorArp> rec = main.db().mirrorArps().get(sim::keyOf(cfg));
    // Without a record or an outgoing interface the rest keeps its defaults: resolved is false,
    // and the next hop and MAC are empty.
    if (!rec || rec->outIfIndex == 0) {
        return view;
    }
    view.resolved = rec->isResolved != 0;
    view.outIfIndex = rec->outIfIndex;
    view.l3IfIndex = rec->nhIfIndex;
    view.direct = rec->isDirect != 0;
    view.ecmp = rec->isEcmp != 0;
    view.vsi = rec->vsiIndex;
    view.tag = rec->nhTag;
    view.mac = sim::formatMac(rec->nhMac);
    if (view.direct) {
        view.nextHop = view.dip;
    } else {
        // The record's IPv6 next hop goes through formatIpv6Key, unlike dipV6 above; the two
        // helpers are not interchangeable here.
        view.nextHop = v6 ? sim::formatIpv6Key(rec->nhIpV6) : sim::formatIpv4(rec->nhIpV4);
    }
    return view;
}

}  // namespace erspan_agent
