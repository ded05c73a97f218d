// SPDX-License-Identifier: Apache-2.0
// Observe-port programming state of one board.
#include "sim/observe.h"

#include <cstring>
#include <iterator>

namespace sim {
namespace {

// Follows each observe port from a queued request through programming to removal, and keeps the
// ARP heads recorded for it. fillDelInfo and remove are two ends of one layout: the first writes
// words at fixed offsets, the second reads them back, so the offsets must change together. Heads
// age by cycle: recordHead stamps each with a running number, and endCycle drops those not stamped
// since the previous cycle ended.
constexpr uint32_t kObsMagic = 0x4C45444Fu;   // "ODEL" in memory order
constexpr uint32_t kPortMagic = 0x4C454450u;  // "PDEL"
constexpr uint32_t kMcidBase = 0x7000;

void putWord(uint8_t* bytes, size_t offset, uint32_t word)
{
    // memcpy avoids any alignment or aliasing demand on the byte buffer.
    std::memcpy(bytes + offset, &word, sizeof word);
}

uint32_t getWord(const uint8_t* bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes + offset, sizeof word);
    return word;
}

}  // namespace

std::optional<uint32_t> ObservePorts::mirrorId(uint32_t obIndex) const
{
    const auto found = mirrorIds_.find(obIndex);
    return found == mirrorIds_.end() ? std::nullopt : std::optional<uint32_t>(found->second);
}

uint32_t ObservePorts::mcidOf(uint32_t mirrorIdValue) const
{
    const auto found = mcids_.find(mirrorIdValue);
    // Without an explicit entry the MCID follows from the mirror id: 5 gives 0x7005.
    return found == mcids_.end() ? kMcidBase + mirrorIdValue : found->second;
}

void ObservePorts::fillDelInfo(const PortObserveCfg& cfg, const ObservDelKey& key, uint32_t isDyn,
                               ObservDelInfo& obsInfo, PortDelInfo& portInfo) const
{
    auto* obs = reinterpret_cast<uint8_t*>(&obsInfo);
    // Must come first, as it overwrites the whole structure; bytes not set below keep this filler.
    std::memset(obs, 0xD1, sizeof obsInfo);
    putWord(obs, 0, kObsMagic);
    putWord(obs, 4, cfg.obIndex);
    putWord(obs, 8, key.mirrorId);
    putWord(obs, 12, key.resIndex);
    obsInfo.mcid = mcidOf(key.mirrorId);
    putWord(obs, 20, isDyn);

    std::memset(portInfo.opaque, 0xD2, sizeof portInfo.opaque);
    putWord(portInfo.opaque, 0, kPortMagic);
    putWord(portInfo.opaque, 4, cfg.obIndex);
    putWord(portInfo.opaque, 8, key.mirrorId);
    putWord(portInfo.opaque, 12, key.resIndex);
}

bool ObservePorts::remove(const ObservDelInfo& obsInfo)
{
    const auto* obs = reinterpret_cast<const uint8_t*>(&obsInfo);
    // A block without the magic word is refused before any state changes.
    if (getWord(obs, 0) != kObsMagic) {
        return false;
    }
    const Removal removal{getWord(obs, 4), getWord(obs, 8), getWord(obs, 12), getWord(obs, 20)};
    removals_.push_back(removal);
    // Creates the record if absent, so removing a port that was never programmed is counted as
    // well.
    ProgrammedPort& port = ports_[removal.obIndex];
    port.programmed = false;
    ++port.removeCount;
    return true;
}

void ObservePorts::requestProgramming(const PortObserveCfg& cfg, std::string origin)
{
    // A newer request for the same observe index replaces the waiting one.
    pending_[cfg.obIndex] = PendingProgram{cfg, std::move(origin)};
}

std::vector<PendingProgram> ObservePorts::takePending()
{
    std::vector<PendingProgram> out;
    for (auto& [obIndex, request] : pending_) {
        out.push_back(std::move(request));
    }
    // The requests were moved from, so the entries left behind must go.
    pending_.clear();
    return out;
}

void ObservePorts::recordProgrammed(uint32_t obIndex, uint32_t result, const RouteInfo& info,
                                    const std::string& origin)
{
    ProgrammedPort& port = ports_[obIndex];
    port.result = result;
    // Only result 0 counts as programmed. A failed attempt clears the flag of a port that worked
    // before, and its route info and count are still updated.
    port.programmed = result == 0;
    port.info = info;
    port.origin = origin;
    ++port.programCount;
}

// Keeps the port's record and counters, and unlike remove adds nothing to the removal history.
void ObservePorts::unprogram(uint32_t obIndex)
{
    const auto found = ports_.find(obIndex);
    if (found != ports_.end()) {
        found->second.programmed = false;
    }
    // The port is gone from the hardware, and with it its encapsulation.
    heads_.erase(obIndex);
}

// Head stamps and the cycle mark stay, so numbering goes on where it was.
void ObservePorts::powerOff()
{
    ports_.clear();
    pending_.clear();
    heads_.clear();
}

const ProgrammedPort* ObservePorts::port(uint32_t obIndex) const
{
    const auto found = ports_.find(obIndex);
    return found == ports_.end() ? nullptr : &found->second;
}

bool ObservePorts::isProgrammed(uint32_t obIndex) const
{
    const ProgrammedPort* p = port(obIndex);
    return p != nullptr && p->programmed;
}

void ObservePorts::recordHead(const ArpHeadMsg& head)
{
    heads_[head.obIndex] = head;
    // Incremented first, so stamps start at 1 and 0 can mean never recorded.
    headUpdateOf_[head.obIndex] = ++headUpdates_;
}

uint32_t ObservePorts::headUpdateOf(uint32_t obIndex) const
{
    const auto found = headUpdateOf_.find(obIndex);
    return found == headUpdateOf_.end() ? 0 : found->second;
}

void ObservePorts::endCycle(uint64_t now)
{
    cycleEnd_ = now;
    for (auto it = heads_.begin(); it != heads_.end();) {
        // With mark 4, a head stamped 3 goes and one stamped 6 stays. The mark then becomes 6, so
        // without a new update that head goes at the next cycle end.
        it = headUpdateOf(it->first) > cycleMark_ ? std::next(it) : heads_.erase(it);
    }
    cycleMark_ = headUpdates_;
}

const ArpHeadMsg* ObservePorts::head(uint32_t obIndex) const
{
    const auto found = heads_.find(obIndex);
    return found == heads_.end() ? nullptr : &found->second;
}

// Empties the logs only; ports, pending requests and heads are untouched.
void ObservePorts::discardHistory()
{
    removals_.clear();
    mcidCalls_.clear();
    reAdds_.clear();
}

}  // namespace sim
