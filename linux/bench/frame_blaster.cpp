// SPDX-License-Identifier: Apache-2.0
// One sender, as fast as it can: the same marked Ethernet frame sent out of
// an interface with AF_PACKET and sendmmsg (qdisc bypassed), for a fixed
// count or until a time limit, whichever comes first. Used by the mirror
// benchmark and the peer comparison test inside their namespaces.
//
//   frame_blaster IF SIZE COUNT SECONDS [TCI]
//
// SIZE is the frame without its FCS (60 for a 64-byte frame on the wire).
// The frame: 02:00:00:00:aa:01 <- 02:00:00:00:bb:01, an 802.1Q tag with TCI
// (priority and VLAN id) when given, EtherType 0x88b5 (local experimental,
// so no stack takes it), "ERSPAN-MARK" and a counter, zeros.
// Prints one line: `sent N seconds S frames/s R`; exit 1 on an error.
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kBatch = 64;
constexpr size_t kMinSize = 60;
constexpr size_t kMaxSize = 1514;

bool parse(const char* text, unsigned long long max, unsigned long long& out)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v > max) {
        return false;
    }
    out = v;
    return true;
}

// The marked frame: its header and mark, then zeros up to its size.
std::vector<uint8_t> markedFrame(size_t size, uint32_t number, bool tagged, uint16_t tci)
{
    std::vector<uint8_t> head = {0x02, 0x00, 0x00, 0x00, 0xaa, 0x01,
                                 0x02, 0x00, 0x00, 0x00, 0xbb, 0x01};
    if (tagged) {
        head.insert(head.end(),
                    {0x81, 0x00, static_cast<uint8_t>(tci >> 8), static_cast<uint8_t>(tci & 0xff)});
    }
    head.insert(head.end(), {0x88, 0xb5});
    for (const char c : std::string_view("ERSPAN-MARK")) {
        head.push_back(static_cast<uint8_t>(c));
    }
    for (unsigned i = 0; i < 4; i++) {
        head.push_back(static_cast<uint8_t>(number >> (24 - 8 * i)));
    }
    head.resize(size, 0);
    return head;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long long size = 0;
    unsigned long long count = 0;
    unsigned long long seconds = 0;
    unsigned long long tci = 0;
    if ((argc != 5 && argc != 6) || (argc == 6 && !parse(argv[5], 0xffff, tci)) ||
        !parse(argv[2], kMaxSize, size) || size < kMinSize || !parse(argv[3], 1ULL << 40, count) ||
        !parse(argv[4], 3600, seconds) || seconds == 0) {
        std::fprintf(stderr,
                     "usage: frame_blaster IF SIZE(60..1514) COUNT SECONDS(1..3600) [TCI]\n");
        return 2;
    }
    const unsigned ifindex = if_nametoindex(argv[1]);
    if (ifindex == 0) {
        std::fprintf(stderr, "frame_blaster: no interface %s\n", argv[1]);
        return 1;
    }
    const int fd = socket(AF_PACKET, SOCK_RAW, 0);  // protocol 0: sends only, receives nothing
    if (fd < 0) {
        std::perror("frame_blaster: socket");
        return 1;
    }
    const int one = 1;
    // Straight to the driver: the sender's own qdisc is not what is measured.
    if (setsockopt(fd, SOL_PACKET, PACKET_QDISC_BYPASS, &one, sizeof one) != 0) {
        std::perror("frame_blaster: PACKET_QDISC_BYPASS");
    }
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(ifindex);
    to.sll_halen = ETH_ALEN;

    // One frame per batch slot: the counter tells frames apart in a capture.
    std::array<std::vector<uint8_t>, kBatch> frames;
    std::array<iovec, kBatch> iov{};
    std::array<mmsghdr, kBatch> msgs{};
    for (size_t i = 0; i < kBatch; i++) {
        frames[i] = markedFrame(static_cast<size_t>(size), static_cast<uint32_t>(i), argc == 6,
                                static_cast<uint16_t>(tci));
        iov[i].iov_base = frames[i].data();
        iov[i].iov_len = frames[i].size();
        msgs[i].msg_hdr.msg_name = &to;
        msgs[i].msg_hdr.msg_namelen = sizeof to;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + std::chrono::seconds(seconds);
    unsigned long long sent = 0;
    unsigned long long errors = 0;
    while (sent < count) {
        const unsigned long long left = count - sent;
        const unsigned batch = static_cast<unsigned>(left < kBatch ? left : kBatch);
        const int n = sendmmsg(fd, msgs.data(), batch, 0);
        if (n > 0) {
            sent += static_cast<unsigned long long>(n);
        } else if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR) {
            // A full device: try again, but a device that never drains ends the run.
            if (++errors > 1000000) {
                break;
            }
        } else {
            std::perror("frame_blaster: sendmmsg");
            close(fd);
            return 1;
        }
        if ((sent & 0xfff) < kBatch && std::chrono::steady_clock::now() >= limit) {
            break;
        }
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fd);
    std::printf("sent %llu seconds %.3f frames/s %.0f\n", sent, took,
                took > 0 ? static_cast<double>(sent) / took : 0.0);
    return 0;
}
