// SPDX-License-Identifier: Apache-2.0
// Frames as they cross one interface of a named network namespace, through
// an AF_PACKET socket opened inside it (/run/netns/NAME; the calling thread
// goes in for the open and comes back). The kernel hands a packet socket
// frames whose 802.1Q tag it has already taken out (veth does, on receive);
// the tag comes back through PACKET_AUXDATA and is put back in the bytes, so
// what a caller gets is what was on the wire.
//
//   std::string why;
//   auto cap = erspan_wire::PacketCapture::open(ns, "b1", erspan_wire::Direction::incoming, &why);
//   ... make the traffic ...
//   auto frames = cap->collect(2, isOurCopy, std::chrono::seconds(5));
//
// Opening needs CAP_NET_RAW (and CAP_SYS_ADMIN for another namespace).
#ifndef ERSPAN_TESTS_LINUX_WIRE_CAPTURE_H
#define ERSPAN_TESTS_LINUX_WIRE_CAPTURE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pcap_file.h"

namespace erspan_wire {

enum class Direction : uint8_t { incoming, both };

struct CapturedFrame {
    std::vector<uint8_t> bytes{};  // as on the wire, the stripped tag put back
    bool outgoing = false;         // sent by this host (PACKET_OUTGOING)
    // The tag the kernel had stripped (TPID 0x8100 unless it said
    // otherwise), already back in bytes; nullopt when there was none.
    std::optional<uint16_t> strippedTci{};
    uint16_t strippedTpid = 0;
    uint32_t seconds = 0;  // when it was read, since the epoch
    uint32_t micros = 0;

    PcapRecord record() const;  // the bytes with that stamp
};

std::vector<PcapRecord> pcapRecords(const std::vector<CapturedFrame>& frames);

class PacketCapture {
public:
    // Bound to ifname in namespace ns ("" for the caller's own); nullptr
    // with the reason in *why.
    static std::unique_ptr<PacketCapture> open(const std::string& ns, const std::string& ifname,
                                               Direction direction, std::string* why);
    ~PacketCapture();
    PacketCapture(const PacketCapture&) = delete;
    PacketCapture& operator=(const PacketCapture&) = delete;

    // The frames for which match holds, in arrival order, until count of
    // them came or limit passed (whichever first); frames that do not
    // match are dropped. seen() counts every frame read so far.
    std::vector<CapturedFrame> collect(size_t count,
                                       const std::function<bool(const CapturedFrame&)>& match,
                                       std::chrono::milliseconds limit);
    size_t seen() const { return seen_; }

private:
    PacketCapture(int fd, Direction direction) : fd_(fd), direction_(direction) {}
    std::optional<CapturedFrame> readOne();

    int fd_ = -1;
    Direction direction_;
    size_t seen_ = 0;
};

// Sends bytes (from the destination MAC, any tag in them as they are) out
// of ifname in namespace ns; false with the reason in *why.
bool sendFrame(const std::string& ns, const std::string& ifname, const std::vector<uint8_t>& bytes,
               std::string* why);

}  // namespace erspan_wire

#endif
