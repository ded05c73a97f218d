// SPDX-License-Identifier: Apache-2.0
// Records as readable text, for traces and failure messages: IPv4 as dotted
// quads, IPv6 as text (from network order or key form), MACs as
// aa:bb:cc:dd:ee:ff, keys as (vrId,obIndex).
#ifndef ERSPAN_SIM_DESCRIBE_H
#define ERSPAN_SIM_DESCRIBE_H

#include <cstdint>
#include <string>

#include "erspan_records.h"
#include "sim/aib.h"
#include "sim/journal.h"
#include "sim/observe.h"

namespace sim {

std::string keyText(const MirrorKey& key);
std::string describe(const PortObserveCfg& cfg);
std::string describe(const MirrorArp& rec);
std::string describe(const AibRes& res);
std::string describe(const AibPair& pair);
std::string describe(const ArpHeadMsg& head);
std::string describe(const RouteInfo& info);
std::string describe(const ArpEntry& entry);  // key and result fields
std::string describe(const NdMissData& data);
std::string describe(const DynResource& res);
std::string describe(const AibRecord& aib);        // "aib2 id=2001 ver=1 owner=7"
std::string describe(const ProgrammedPort& port);  // what the hardware holds
// A table-sync message by its id: the record it carries, or its size.
std::string describeSync(uint32_t tableId, const Bytes& data);

}  // namespace sim

#endif
