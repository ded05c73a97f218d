// SPDX-License-Identifier: Apache-2.0
// The network most tests use: the switch reaches the router over two veth
// pairs, a1-b1 (10.1.0.0/24, 2001:db8:1::/64) and a2-b2 (10.2.0.0/24,
// 2001:db8:2::/64), the router holding .1 / ::1 on each; 10.9.0.0/16 and
// 2001:db8:9::/48 are ECMP routes over both gateways, a1's first.
#ifndef ERSPAN_TESTS_LINUX_TWO_GATEWAYS_H
#define ERSPAN_TESTS_LINUX_TWO_GATEWAYS_H

#include <memory>
#include <string>

#include "erspan_linux/kernel_l3.h"
#include "netns_lab.h"

namespace netns_lab {

inline constexpr const char* kRemote4 = "10.9.0.9";
inline constexpr const char* kRemote6 = "2001:db8:9::9";

bool makeTwoGateways(NetnsLab& lab);

// The two gateways and a mirrored port: switch s0 <-> router h0, with no
// address and no IPv6 on its link, so that the only frames it carries are
// the test's own.
bool makeTwoGatewaysAndAQuietPort(NetnsLab& lab);

// The platform's kernel answers, opened inside the switch namespace.
std::unique_ptr<erspan_linux::KernelL3> openKernel(NetnsLab& lab,
                                                   const erspan_linux::KernelL3Config& config = {});

// A gateway's neighbour entry made usable by a real exchange, before a test
// that is not about learning.
bool learnGateway(NetnsLab& lab, erspan_linux::KernelL3& l3, const std::string& swIf,
                  const std::string& gateway);

}  // namespace netns_lab

#endif
