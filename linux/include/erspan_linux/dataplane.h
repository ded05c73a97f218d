// SPDX-License-Identifier: Apache-2.0
// The mirror data plane in the kernel: the tc programs loaded with libbpf,
// their maps pinned in bpffs, and the filters they need. The agent writes
// one map entry per observe index (where its copies go) and one per
// mirrored source port (which index it feeds); the programs do the rest.
//
// One data plane per instance (the namespace the agent runs in): a lock
// file says who holds it, so a second agent is refused; pins and filters
// left by one that did not stop are found at open and removed, never
// doubled. Everything is removed when the object goes.
#ifndef ERSPAN_LINUX_DATAPLANE_H
#define ERSPAN_LINUX_DATAPLANE_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "erspan_linux/dataplane_abi.h"
#include "erspan_linux/tc_hooks.h"

struct erspan_mirror;

namespace erspan_linux {

// Where the copies of one observe index go; outIfIndex 0: nowhere.
struct CopyTarget {
    uint32_t outIfIndex = 0;
    std::array<uint8_t, 6> srcMac{};
    std::array<uint8_t, 6> dstMac{};
    uint16_t vlan = 0;
    bool v6 = false;
    std::array<uint8_t, 16> src{};  // network order; IPv4 in the first 4 bytes
    std::array<uint8_t, 16> dst{};
    uint8_t ttl = 64;
    uint8_t dscp = 0;

    bool operator==(const CopyTarget&) const = default;
};

struct CopyStats {
    uint64_t sent = 0;
    uint64_t bytes = 0;
    uint64_t truncated = 0;
    uint64_t dropUnresolved = 0;
    uint64_t dropTooBig = 0;
    uint64_t dropNoRoom = 0;

    uint64_t dropped() const { return dropUnresolved + dropTooBig + dropNoRoom; }
};

struct DataPlaneConfig {
    std::string instance = "default";
    std::string bpffs = "/sys/fs/bpf";  // mounted there when it is not a bpffs
    std::string lockDir = "/run/erspan-agent";
    // The data plane outlives the process: programs and maps stay pinned,
    // filters in place, and the next open adopts them (a warm start).
    bool persistent = false;
};

class DataPlane {
public:
    // Loads and pins; nullptr with error set. notes: what was found and
    // done on the way (a bpffs mounted, a stale data plane removed).
    static std::unique_ptr<DataPlane> open(const DataPlaneConfig& config, std::string& error,
                                           std::vector<std::string>& notes);
    ~DataPlane();
    DataPlane(const DataPlane&) = delete;
    DataPlane& operator=(const DataPlane&) = delete;

    // Writes or replaces where obIndex's copies go (outIfIndex 0: none).
    // The out port's filter is in place before the entry points at it.
    // 0, or a negative errno with error set.
    int program(uint32_t obIndex, const CopyTarget& target, std::string& error);
    // No copies for obIndex any more; its sequence starts again at 0.
    void unprogram(uint32_t obIndex);
    const std::map<uint32_t, CopyTarget>& programmed() const { return targets_; }

    // Frames of ifIndex in dirs (ERSPAN_DP_RX | ERSPAN_DP_TX) copied to obIndex.
    int addSession(uint32_t ifIndex, uint32_t obIndex, uint32_t dirs, std::string& error);
    void delSession(uint32_t ifIndex);
    struct Session {
        uint32_t obIndex = 0;
        uint32_t dirs = 0;
    };
    const std::map<uint32_t, Session>& sessions() const { return sessions_; }

    CopyStats observeStats(uint32_t obIndex) const;
    CopyStats sessionStats(uint32_t ifIndex) const;

    const std::string& pinDir() const { return pinDir_; }
    // Opened on a pinned data plane left by an earlier agent (persistent only).
    bool adopted() const { return adopted_; }
    // Persistent: when the object goes, everything stays as it is (a warm
    // stop). Otherwise, and after removeAll(), nothing stays.
    void keepOnExit(bool keep) { keep_ = keep; }
    // Every session and entry removed (a clean shutdown).
    void removeAll();

private:
    DataPlane() = default;
    bool pinMaps(std::string& error);
    bool pinPrograms(std::string& error);
    void unpinMaps();
    bool adoptPins(std::string& error, std::vector<std::string>& notes);
    void readBack();
    void setHooks(uint32_t ifIndex, uint32_t dirs, bool on, std::string* error, int* err);

    erspan_mirror* skel_ = nullptr;
    std::unique_ptr<TcHooks> hooks_;
    std::map<uint32_t, CopyTarget> targets_;
    std::map<uint32_t, Session> sessions_;
    std::string pinDir_;
    std::string lockPath_;
    int lockFd_ = -1;
    std::string mountedBpffs_;  // we mounted it: unmounted again at the end
    int cpus_ = 1;
    bool persistent_ = false;
    bool adopted_ = false;
    bool keep_ = false;
};

}  // namespace erspan_linux

#endif
