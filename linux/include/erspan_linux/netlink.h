// SPDX-License-Identifier: Apache-2.0
// One rtnetlink socket through libmnl: requests answered synchronously, and
// the route, neighbour and link notifications for the agent's early tick.
//
// A socket belongs to the network namespace it was opened in, whatever the
// process does afterwards, so a namespace is entered only to open it (see
// netns.h). Every wait for the kernel is bounded by a receive timeout: a
// request the kernel never answers fails with ETIMEDOUT instead of hanging.
#ifndef ERSPAN_LINUX_NETLINK_H
#define ERSPAN_LINUX_NETLINK_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct mnl_socket;
struct nlmsghdr;

namespace erspan_linux {

// An IPv4 (4 bytes) or IPv6 (16 bytes) address in network order.
struct IpAddr {
    int family = 0;  // AF_INET or AF_INET6
    uint8_t bytes[16]{};
    size_t size() const;
    bool operator==(const IpAddr& other) const;
};

IpAddr ipv4FromHost(uint32_t hostOrder);
uint32_t ipv4ToHost(const IpAddr& addr);
// The library's key form: four host-order words.
IpAddr ipv6FromKey(const uint32_t key[4]);
void ipv6ToKey(const IpAddr& addr, uint32_t key[4]);
std::string formatIp(const IpAddr& addr);
bool parseIp(const std::string& text, IpAddr& addr);

// A request under construction: the netlink header, the family header and
// attributes, in one buffer.
class NetlinkRequest {
public:
    NetlinkRequest(uint16_t type, uint16_t flags);
    template <class Header>
    Header& header()
    {
        return *static_cast<Header*>(extraHeader(sizeof(Header)));
    }
    void putU32(uint16_t type, uint32_t value);
    void putBytes(uint16_t type, const void* data, size_t size);
    void putString(uint16_t type, const std::string& text);
    nlmsghdr* message() const { return nlh_; }

private:
    void* extraHeader(size_t size);
    std::vector<uint8_t> buffer_;
    nlmsghdr* nlh_;
    bool headerPut_ = false;
};

class RtNetlink {
public:
    using OnMessage = std::function<void(const nlmsghdr&)>;

    // groups: RTMGRP_* bits to subscribe to (0 for a request socket).
    // Null with the reason in error.
    static std::unique_ptr<RtNetlink> open(uint32_t groups, std::string& error);
    // A socket subscribed to every change a resolution depends on:
    // changeGroupMask() and the nexthop objects' group.
    static std::unique_ptr<RtNetlink> openForChanges(std::string& error);
    ~RtNetlink();
    RtNetlink(const RtNetlink&) = delete;
    RtNetlink& operator=(const RtNetlink&) = delete;

    // Sends the request and hands every answer to onMessage until the
    // kernel's acknowledgement or the end of a dump. 0, or the errno the
    // kernel (or the socket) answered.
    int request(NetlinkRequest& request, const OnMessage& onMessage);

    // Notifications: reads what is waiting without blocking and hands each
    // message over. Returns how many were read; -errno on a socket error
    // (ENOBUFS: the kernel dropped notifications, which only means "changed").
    int readPending(const OnMessage& onMessage);
    // Joins a notification group by number (RTNLGRP_*), also those past
    // the 32 bits of the bind mask. 0 or the errno.
    int join(unsigned group);
    // Sets the receive buffer to this many bytes (as root, also past the
    // system's limit), so that a burst overruns it later. 0 or the errno.
    int growReceiveBuffer(int bytes);
    int fd() const;
    // Requests sent so far (round trips to the kernel), for measurements.
    uint64_t requests() const { return requests_; }

private:
    RtNetlink(mnl_socket* socket, uint32_t portId);
    mnl_socket* socket_;
    uint32_t portId_;
    uint32_t seq_;
    uint64_t requests_ = 0;
    std::vector<uint8_t> buffer_;
};

// The bind mask of the notifications a resolution depends on: links,
// neighbours, IPv4 and IPv6 routes, IPv4 and IPv6 policy rules. The nexthop
// objects' group (RTNLGRP_NEXTHOP) is past the mask's 32 bits: join() it.
uint32_t changeGroupMask();
// What a notification of this type changed: "route", "neigh", "link",
// "rule" or "nexthop"; null for any other message.
const char* changeOf(uint16_t type);

// errno as words, "No such file or directory (ENOENT)" style.
std::string errnoText(int err);

}  // namespace erspan_linux

#endif
