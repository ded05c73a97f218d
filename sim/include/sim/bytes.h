// SPDX-License-Identifier: Apache-2.0
// A copy of a message or record as the switch holds it: the queue, the
// mirror database's sync history and the journal all keep their bytes so.
#ifndef ERSPAN_SIM_BYTES_H
#define ERSPAN_SIM_BYTES_H

#include <cstdint>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

}  // namespace sim

#endif
