// SPDX-License-Identifier: Apache-2.0
// Frames written as a classic pcap file (LINKTYPE_ETHERNET, microsecond
// stamps, little-endian), the format every capture reader takes, so that a
// test can hand its capture to tshark and keep it for a person to open.
#ifndef ERSPAN_TESTS_LINUX_WIRE_PCAP_FILE_H
#define ERSPAN_TESTS_LINUX_WIRE_PCAP_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace erspan_wire {

struct PcapRecord {
    std::vector<uint8_t> bytes{};  // from the destination MAC, no FCS
    uint32_t seconds = 0;          // since the epoch
    uint32_t micros = 0;
};

// Writes (replaces) path; false with the reason in *why.
bool writePcap(const std::string& path, const std::vector<PcapRecord>& records, std::string* why);

}  // namespace erspan_wire

#endif
