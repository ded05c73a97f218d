/* SPDX-License-Identifier: Apache-2.0 */
#include "route_gen.h"

#include <string>

#include "sim/addr.h"

namespace erspan_sim {

// Writes count lines of ascending, non-overlapping prefixes by keeping one running base address,
// aligned for each prefix and then moved past it.
void writeRoutes(std::ostream& out, uint32_t count)
{
    uint32_t base = 0x01000000;  // 1.0.0.0
    std::string line;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = i % 97 == 0 ? 16 : (i % 13 == 0 ? 20 : 24);
        // Each prefix a network: no host bits (a route file refuses them).
        const uint32_t size = 1u << (32 - length);
        base = (base + size - 1) & ~(size - 1);
        line = sim::formatIpv4(base) + "/" + std::to_string(length);
        line += i % 2 == 0 ? " via 10.1.0.1 dev 10" : " via 10.2.0.1 dev 11";
        if (i % 7 == 0) {
            line += i % 2 == 0 ? " via 10.2.0.1 dev 11" : " via 10.1.0.1 dev 10";
        }
        out << line << '\n';
        base += 1u << (32 - length);
    }
}

}  // namespace erspan_sim
