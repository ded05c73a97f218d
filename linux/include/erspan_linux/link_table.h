// SPDX-License-Identifier: Apache-2.0
// The kernel's interfaces as the last dump and the notifications since
// told them: what a refresh asks of a link (state, kind, VLAN, name) is
// answered here instead of by one request per question.
//
// It stays right only while every RTM_NEWLINK and RTM_DELLINK of the
// namespace is applied in order; when notifications were lost (ENOBUFS),
// load() again.
#ifndef ERSPAN_LINUX_LINK_TABLE_H
#define ERSPAN_LINUX_LINK_TABLE_H

#include <cstdint>
#include <unordered_map>

#include "erspan_linux/kernel_link.h"
#include "erspan_linux/netlink.h"

namespace erspan_linux {

class LinkTable {
public:
    // Replaces the table with a dump of the kernel's interfaces; 0 or an
    // errno (the table is left as it was).
    int load(RtNetlink& netlink);
    // Applies a link notification; any other message is ignored. Returns
    // whether the table changed.
    bool apply(const nlmsghdr& nlh);
    // Puts an answer of the kernel in (one asked for on a miss).
    void put(const KernelLink& link) { links_[link.ifIndex] = link; }

    const KernelLink* find(uint32_t ifIndex) const;
    size_t size() const { return links_.size(); }

private:
    std::unordered_map<uint32_t, KernelLink> links_;
};

}  // namespace erspan_linux

#endif
