// SPDX-License-Identifier: Apache-2.0
// The classic pcap layout: a 24-byte file header, then per frame a 16-byte
// record header and the bytes. Written byte by byte in little-endian order
// so the file is the same whatever the machine.
#include "pcap_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace erspan_wire {
namespace {

constexpr uint32_t kMagicMicros = 0xA1B2C3D4;
constexpr uint32_t kSnapLength = 262144;
constexpr uint32_t kLinkTypeEthernet = 1;

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

std::vector<uint8_t> fileImage(const std::vector<PcapRecord>& records)
{
    std::vector<uint8_t> out;
    put32(out, kMagicMicros);
    put16(out, 2);  // version 2.4
    put16(out, 4);
    put32(out, 0);  // time zone offset
    put32(out, 0);  // accuracy of the stamps
    put32(out, kSnapLength);
    put32(out, kLinkTypeEthernet);
    for (const PcapRecord& r : records) {
        const auto length = static_cast<uint32_t>(r.bytes.size());
        put32(out, r.seconds);
        put32(out, r.micros);
        put32(out, length);  // captured
        put32(out, length);  // on the wire
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    }
    return out;
}

}  // namespace

bool writePcap(const std::string& path, const std::vector<PcapRecord>& records, std::string* why)
{
    for (const PcapRecord& r : records) {
        if (r.bytes.size() > kSnapLength || r.micros >= 1000000) {
            if (why != nullptr) {
                *why = "pcap record of " + std::to_string(r.bytes.size()) + " bytes, " +
                       std::to_string(r.micros) + " us cannot be written";
            }
            return false;
        }
    }
    const std::vector<uint8_t> image = fileImage(records);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (why != nullptr) {
            *why = path + ": " + std::strerror(errno);
        }
        return false;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    const bool closed = std::fclose(file) == 0;
    if (!(written && closed) && why != nullptr) {
        *why = path + ": write failed";
    }
    return written && closed;
}

}  // namespace erspan_wire
