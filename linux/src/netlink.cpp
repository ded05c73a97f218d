// SPDX-License-Identifier: Apache-2.0
// The rtnetlink socket: one buffer per request, answers through libmnl's
// callback runner, every receive bounded by SO_RCVTIMEO.
#include "erspan_linux/netlink.h"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace erspan_linux {
namespace {

// Large enough for a dump part of the kernel's default size (one page of
// answers per read, up to 32 KiB on big-page machines).
constexpr size_t kReceiveBuffer = 64 * 1024;
// A kernel that has not answered a local request within this time will not.
constexpr long kRequestTimeoutMs = 2000;

// Carries rtnetlink requests and change notifications between the callers and the kernel, and
// converts IP addresses between text, integers and network-order bytes. A NetlinkRequest is filled
// in order, family header first and attributes after it, then sent by RtNetlink::request, which
// passes each answer to a callback until libmnl reports the end. Notifications are drained
// separately by readPending. Both receive into the same buffer, so a message is valid only during
// its callback, and a callback must not start another request on the same socket.
struct Runner {
    const RtNetlink::OnMessage* onMessage;
};

// libmnl takes a plain function and one void pointer, so the std::function travels inside Runner.
// Returning MNL_CB_OK continues to the next message; libmnl itself detects the end of the answer.
int runOne(const nlmsghdr* nlh, void* data)
{
    const auto* runner = static_cast<const Runner*>(data);
    (*runner->onMessage)(*nlh);
    return MNL_CB_OK;
}

}  // namespace

size_t IpAddr::size() const
{
    // Every family other than AF_INET6 counts as four bytes, an unset one included.
    return family == AF_INET6 ? 16 : 4;
}

bool IpAddr::operator==(const IpAddr& other) const
{
    // Families are compared first, so both sides have the same size. Bytes past that size are
    // ignored: for IPv4 only the first four matter.
    return family == other.family && std::memcmp(bytes, other.bytes, size()) == 0;
}

IpAddr ipv4FromHost(uint32_t hostOrder)
{
    IpAddr a;
    a.family = AF_INET;
    // Network order puts the highest byte first in memory: 0x01020304 is stored as 1, 2, 3, 4 on
    // any machine.
    const uint32_t net = htonl(hostOrder);
    std::memcpy(a.bytes, &net, 4);
    return a;
}

uint32_t ipv4ToHost(const IpAddr& addr)
{
    uint32_t net = 0;
    std::memcpy(&net, addr.bytes, 4);
    return ntohl(net);
}

IpAddr ipv6FromKey(const uint32_t key[4])
{
    IpAddr a;
    a.family = AF_INET6;
    // Each word is in host order and key[0] holds the start of the address; key[3] fills bytes 12
    // to 15.
    for (int i = 0; i < 4; ++i) {
        const uint32_t net = htonl(key[i]);
        std::memcpy(a.bytes + 4 * i, &net, 4);
    }
    return a;
}

void ipv6ToKey(const IpAddr& addr, uint32_t key[4])
{
    for (int i = 0; i < 4; ++i) {
        uint32_t net = 0;
        std::memcpy(&net, addr.bytes + 4 * i, 4);
        key[i] = ntohl(net);
    }
}

std::string formatIp(const IpAddr& addr)
{
    char text[INET6_ADDRSTRLEN] = {};
    // inet_ntop refuses a family it does not know, so an address that was never set prints as "?".
    if (inet_ntop(addr.family, addr.bytes, text, sizeof text) == nullptr) {
        return "?";
    }
    return text;
}

bool parseIp(const std::string& text, IpAddr& addr)
{
    // Parsing into a local leaves addr unchanged on failure. A colon occurs in every IPv6 text and
    // in no dotted IPv4 one, so it is enough to choose the family.
    IpAddr parsed;
    parsed.family = text.find(':') == std::string::npos ? AF_INET : AF_INET6;
    if (inet_pton(parsed.family, text.c_str(), parsed.bytes) != 1) {
        return false;
    }
    addr = parsed;
    return true;
}

NetlinkRequest::NetlinkRequest(uint16_t type, uint16_t flags)
    : buffer_(static_cast<size_t>(MNL_SOCKET_BUFFER_SIZE))
{
    // nlh_ points into buffer_, and libmnl raises nlmsg_len as the header and attributes are
    // appended.
    nlh_ = mnl_nlmsg_put_header(buffer_.data());
    nlh_->nlmsg_type = type;
    nlh_->nlmsg_flags = flags;
}

void* NetlinkRequest::extraHeader(size_t size)
{
    // The family header comes first and only once; attributes follow it.
    headerPut_ = true;
    // libmnl zeroes the space it reserves, so callers set only the fields they need.
    return mnl_nlmsg_put_extra_header(nlh_, size);
}

void NetlinkRequest::putU32(uint16_t type, uint32_t value)
{
    mnl_attr_put_u32(nlh_, type, value);
}

void NetlinkRequest::putBytes(uint16_t type, const void* data, size_t size)
{
    mnl_attr_put(nlh_, type, size, data);
}

void NetlinkRequest::putString(uint16_t type, const std::string& text)
{
    // The terminating null is sent as part of the attribute.
    mnl_attr_put_strz(nlh_, type, text.c_str());
}

std::unique_ptr<RtNetlink> RtNetlink::open(uint32_t groups, std::string& error)
{
    mnl_socket* socket = mnl_socket_open(NETLINK_ROUTE);
    if (socket == nullptr) {
        error = "cannot open an rtnetlink socket: " + errnoText(errno);
        return nullptr;
    }
    // With MNL_SOCKET_AUTOPID the kernel picks the port id, so several sockets can coexist in one
    // process. The id is read back after the bind, since answers are checked against it.
    if (mnl_socket_bind(socket, groups, MNL_SOCKET_AUTOPID) < 0) {
        error = "cannot bind the rtnetlink socket: " + errnoText(errno);
        mnl_socket_close(socket);
        return nullptr;
    }
    timeval timeout{};
    // Splits milliseconds into seconds and microseconds: 2000 gives 2 and 0, while 1500 would give
    // 1 and 500000.
    timeout.tv_sec = kRequestTimeoutMs / 1000;
    timeout.tv_usec = (kRequestTimeoutMs % 1000) * 1000;
    if (setsockopt(mnl_socket_get_fd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) !=
        0) {
        error = "cannot bound the rtnetlink socket's waits: " + errnoText(errno);
        mnl_socket_close(socket);
        return nullptr;
    }
    // From here the RtNetlink object owns the socket and its destructor closes it; the error paths
    // above must close it themselves.
    return std::unique_ptr<RtNetlink>(new RtNetlink(socket, mnl_socket_get_portid(socket)));
}

std::unique_ptr<RtNetlink> RtNetlink::openForChanges(std::string& error)
{
    std::unique_ptr<RtNetlink> socket = open(changeGroupMask(), error);
    if (!socket) {
        return nullptr;
    }
    // Kernels before 5.3 have no nexthop objects, and no routes through them.
    const int err = socket->join(RTNLGRP_NEXTHOP);
    // Joining this group apart from the bind lets its refusal be told from a failed bind, so
    // EINVAL can be tolerated.
    if (err != 0 && err != EINVAL) {
        error = "cannot join the nexthop notifications: " + errnoText(err);
        return nullptr;
    }
    return socket;
}

RtNetlink::RtNetlink(mnl_socket* socket, uint32_t portId)
    : socket_(socket),
      portId_(portId),
      seq_(static_cast<uint32_t>(std::time(nullptr))),
      buffer_(kReceiveBuffer)
{
}

RtNetlink::~RtNetlink()
{
    mnl_socket_close(socket_);
}

int RtNetlink::fd() const
{
    return mnl_socket_get_fd(socket_);
}

int RtNetlink::join(unsigned group)
{
    int number = static_cast<int>(group);
    if (mnl_socket_setsockopt(socket_, NETLINK_ADD_MEMBERSHIP, &number, sizeof number) != 0) {
        return errno;
    }
    return 0;
}

// The second option is tried only when the first fails, so the errno returned is that of
// SO_RCVBUF. Because of the limit, 0 does not promise the full size.
int RtNetlink::growReceiveBuffer(int bytes)
{
    // SO_RCVBUFFORCE passes the system's limit where the caller may (root);
    // SO_RCVBUF is bounded by it.
    if (setsockopt(fd(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0 ||
        setsockopt(fd(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0) {
        return 0;
    }
    return errno;
}

int RtNetlink::request(NetlinkRequest& request, const OnMessage& onMessage)
{
    nlmsghdr* nlh = request.message();
    // Each request gets a new sequence number, which mnl_cb_run compares with the one in the
    // answers.
    nlh->nlmsg_seq = ++seq_;
    ++requests_;
    // Without a dump the kernel answers once and then only with an
    // acknowledgement: asking for it tells the end of the answer.
    if ((nlh->nlmsg_flags & NLM_F_DUMP) != NLM_F_DUMP) {
        // NLM_F_DUMP is two bits (0x300), and NLM_F_REPLACE shares one of them (0x100). Testing
        // for both keeps a replace request from passing as a dump and losing its acknowledgement.
        nlh->nlmsg_flags |= NLM_F_ACK;
    }
    if (mnl_socket_sendto(socket_, nlh, nlh->nlmsg_len) < 0) {
        return errno;
    }
    Runner runner{&onMessage};
    for (;;) {
        const ssize_t n = mnl_socket_recvfrom(socket_, buffer_.data(), buffer_.size());
        if (n < 0) {
            // An expired SO_RCVTIMEO shows up as EAGAIN. The limit applies to each receive, so a
            // long dump may take longer in total.
            return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
        }
        const int run =
            mnl_cb_run(buffer_.data(), static_cast<size_t>(n), seq_, portId_, runOne, &runner);
        // An error answered by the kernel also arrives here, with libmnl having put its code in
        // errno; this is how a caller gets ENOENT. MNL_CB_OK means that more is to come, so the
        // loop receives again.
        if (run == MNL_CB_ERROR) {
            return errno;
        }
        if (run == MNL_CB_STOP) {
            return 0;
        }
    }
}

int RtNetlink::readPending(const OnMessage& onMessage)
{
    int count = 0;
    for (;;) {
        // MSG_DONTWAIT returns at once when nothing is queued, whatever the socket's timeout.
        const ssize_t n = recv(fd(), buffer_.data(), buffer_.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return count;
            }
            // Negative, to tell an error from a count. Messages delivered before the error have
            // already reached onMessage.
            return -errno;
        }
        const auto* nlh = static_cast<const nlmsghdr*>(static_cast<const void*>(buffer_.data()));
        int left = static_cast<int>(n);
        // One read may hold several messages; mnl_nlmsg_next takes each one's aligned length off
        // left until no whole message remains.
        while (mnl_nlmsg_ok(nlh, left)) {
            onMessage(*nlh);
            ++count;
            nlh = mnl_nlmsg_next(nlh, &left);
        }
    }
}

uint32_t changeGroupMask()
{
    // RTNLGRP_IPV6_RULE has no RTMGRP_ bit of its own: group n is bit n - 1.
    constexpr uint32_t ipv6Rules = 1u << (RTNLGRP_IPV6_RULE - 1);
    // The nexthop group is not in this mask; openForChanges joins it separately.
    return RTMGRP_LINK | RTMGRP_NEIGH | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_RULE |
           ipv6Rules;
}

const char* changeOf(uint16_t type)
{
    switch (type) {
        case RTM_NEWROUTE:
        case RTM_DELROUTE:
            return "route";
        case RTM_NEWNEIGH:
        case RTM_DELNEIGH:
            return "neigh";
        case RTM_NEWLINK:
        case RTM_DELLINK:
            return "link";
        case RTM_NEWRULE:
        case RTM_DELRULE:
            return "rule";
        case RTM_NEWNEXTHOP:
        case RTM_DELNEXTHOP:
            return "nexthop";
        default:
            // Callers must check for null before using the result as a string.
            return nullptr;
    }
}

std::string errnoText(int err)
{
    // Both functions return null for an unknown number: ENOENT gives "No such file or directory
    // (ENOENT)", while 9999 gives "error 9999".
    const char* name = strerrordesc_np(err);
    const char* abbrev = strerrorname_np(err);
    std::string text = name != nullptr ? name : "error " + std::to_string(err);
    if (abbrev != nullptr) {
        text += std::string(" (") + abbrev + ")";
    }
    return text;
}

}  // namespace erspan_linux
