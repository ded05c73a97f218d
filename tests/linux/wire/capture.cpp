// SPDX-License-Identifier: Apache-2.0
// AF_PACKET sockets opened inside a namespace: the socket stays in the
// namespace it was made in, so the thread leaves again right after.
#include "capture.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "erspan_linux/netns.h"

namespace erspan_wire {
namespace {

constexpr size_t kMaxFrame = 65536;
constexpr uint16_t kTpid8021Q = 0x8100;

bool fail(std::string* why, const std::string& reason)
{
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

std::string sysError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A packet socket bound to ifname, made in ns; -1 with the reason. Made
// with protocol 0 (it receives nothing) and bound with ETH_P_ALL, so no
// frame of another interface is queued before the bind.
int openBound(const std::string& ns, const std::string& ifname, int type, std::string* why)
{
    std::optional<erspan_linux::NetnsScope> inside;
    if (!ns.empty()) {
        inside.emplace(ns);
        if (!inside->ok()) {
            fail(why, "namespace " + ns + ": " + inside->error());
            return -1;
        }
    }
    const unsigned index = if_nametoindex(ifname.c_str());
    if (index == 0) {
        fail(why, sysError("interface " + ifname + " in namespace '" + ns + "'"));
        return -1;
    }
    const int fd = socket(AF_PACKET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail(why, sysError("AF_PACKET socket"));
        return -1;
    }
    // A frame cut from a large one keeps the memory it was charged with, so
    // a burst of them fills a default receive buffer long before its bytes
    // would: as root the buffer is made large enough not to lose any.
    const int buffer = 64 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_ALL);
    where.sll_ifindex = static_cast<int>(index);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        fail(why, sysError("bind to " + ifname));
        close(fd);
        return -1;
    }
    return fd;
}

void stampNow(CapturedFrame& frame)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    frame.seconds = static_cast<uint32_t>(now.tv_sec);
    frame.micros = static_cast<uint32_t>(now.tv_nsec / 1000);
}

// The tag back after the MACs, as the sender put it on the wire.
void reinsertTag(std::vector<uint8_t>& bytes, uint16_t tpid, uint16_t tci)
{
    const uint8_t tag[4] = {static_cast<uint8_t>(tpid >> 8), static_cast<uint8_t>(tpid),
                            static_cast<uint8_t>(tci >> 8), static_cast<uint8_t>(tci)};
    bytes.insert(bytes.begin() + 12, tag, tag + 4);
}

}  // namespace

PcapRecord CapturedFrame::record() const
{
    return PcapRecord{bytes, seconds, micros};
}

std::vector<PcapRecord> pcapRecords(const std::vector<CapturedFrame>& frames)
{
    std::vector<PcapRecord> records;
    for (const CapturedFrame& f : frames) {
        records.push_back(f.record());
    }
    return records;
}

std::unique_ptr<PacketCapture> PacketCapture::open(const std::string& ns, const std::string& ifname,
                                                   Direction direction, std::string* why)
{
    const int fd = openBound(ns, ifname, SOCK_RAW, why);
    if (fd < 0) {
        return nullptr;
    }
    const int on = 1;
    if (setsockopt(fd, SOL_PACKET, PACKET_AUXDATA, &on, sizeof on) != 0) {
        fail(why, sysError("PACKET_AUXDATA"));
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<PacketCapture>(new PacketCapture(fd, direction));
}

PacketCapture::~PacketCapture()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

// One frame that is waiting (the caller polled); nullopt when the read
// failed or the frame was longer than any Ethernet frame we send.
std::optional<CapturedFrame> PacketCapture::readOne()
{
    CapturedFrame frame;
    frame.bytes.resize(kMaxFrame);
    sockaddr_ll from{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(tpacket_auxdata))];
    iovec iov{frame.bytes.data(), frame.bytes.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &msg, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 || static_cast<size_t>(n) > kMaxFrame) {
        return std::nullopt;
    }
    ++seen_;
    stampNow(frame);
    frame.bytes.resize(static_cast<size_t>(n));
    frame.outgoing = from.sll_pkttype == PACKET_OUTGOING;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_PACKET || c->cmsg_type != PACKET_AUXDATA) {
            continue;
        }
        tpacket_auxdata aux{};
        std::memcpy(&aux, CMSG_DATA(c), sizeof aux);
        if ((aux.tp_status & TP_STATUS_VLAN_VALID) != 0 && frame.bytes.size() >= 12) {
            frame.strippedTci = aux.tp_vlan_tci;
            frame.strippedTpid =
                (aux.tp_status & TP_STATUS_VLAN_TPID_VALID) != 0 ? aux.tp_vlan_tpid : kTpid8021Q;
            reinsertTag(frame.bytes, frame.strippedTpid, aux.tp_vlan_tci);
        }
    }
    return frame;
}

std::vector<CapturedFrame> PacketCapture::collect(
    size_t count, const std::function<bool(const CapturedFrame&)>& match,
    std::chrono::milliseconds limit)
{
    std::vector<CapturedFrame> matched;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (matched.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;  // time out (checked above) or a signal
        }
        std::optional<CapturedFrame> frame = readOne();
        if (!frame || (frame->outgoing && direction_ == Direction::incoming)) {
            continue;
        }
        if (match(*frame)) {
            matched.push_back(std::move(*frame));
        }
    }
    return matched;
}

bool sendFrame(const std::string& ns, const std::string& ifname, const std::vector<uint8_t>& bytes,
               std::string* why)
{
    if (bytes.size() < 14) {
        return fail(why, "a frame of " + std::to_string(bytes.size()) + " bytes cannot be sent");
    }
    const int fd = openBound(ns, ifname, SOCK_RAW, why);
    if (fd < 0) {
        return false;
    }
    // Bound: send() goes out of ifname, the bytes as they are.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), 0);
    const bool ok = sent == static_cast<ssize_t>(bytes.size());
    if (!ok) {
        fail(why, sent < 0 ? sysError("send on " + ifname)
                           : "short send on " + ifname + ": " + std::to_string(sent));
    }
    close(fd);
    return ok;
}

}  // namespace erspan_wire
