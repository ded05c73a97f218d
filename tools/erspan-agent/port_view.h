// SPDX-License-Identifier: Apache-2.0
// Where an observe port goes, as the agent reports it: read from the
// mirror-ARP record the library stored and from what the mirror core
// programmed, so that the report is the library's answer, not ours.
#ifndef ERSPAN_AGENT_PORT_VIEW_H
#define ERSPAN_AGENT_PORT_VIEW_H

#include <cstdint>
#include <string>

#include "erspan_records.h"

namespace erspan_agent {

struct PortView {
    uint32_t obIndex = 0;
    std::string dip{};
    bool resolved = false;
    bool programmed = false;
    uint32_t outIfIndex = 0;  // the port
    uint32_t l3IfIndex = 0;   // the next hop's L3 interface
    std::string nextHop{};    // the destination itself on a direct route
    std::string mac{};
    uint32_t vsi = 0;
    uint32_t tag = 0;
    bool direct = false;
    bool ecmp = false;

    bool operator==(const PortView&) const = default;
};

// The view of cfg's port on the current main board of sim::chassis().
PortView viewOf(const PortObserveCfg& cfg);

}  // namespace erspan_agent

#endif
