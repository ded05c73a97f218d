// SPDX-License-Identifier: Apache-2.0
// Observe-port programming of one board: what its hardware holds per observe
// index, and the encapsulation heads announced with table-sync 21.
//
// The head in use: a board takes a head's MAC for the refresh cycle in which
// it came; a cycle that ends without a head for an observe index restores the
// stored record's MAC (head() answers nullptr again). The main board resends
// the head every cycle while its resolved MAC differs from the stored one, so
// a MAC that moves and comes back ends right on every board.
//
// An observe port is programmed from the library's route-info answer when
// the mirror core adds it (at configuration, and when the library adds it
// again after a refresh), always after the library call that asked has
// returned. The removal buffers this board fills for the library carry the
// observe index, so a removal handed back unprograms exactly that port:
//
//   ObservDelInfo: "ODEL", obIndex, mirrorId, resIndex, mcid (offset 16),
//                  isDyn, then 0xD1 to the end
//   PortDelInfo:   "PDEL", obIndex, mirrorId, resIndex, then 0xD2 to the end
//
// The mcid of a mirror id is 0x7000 + mirror id unless set.
#ifndef ERSPAN_SIM_OBSERVE_H
#define ERSPAN_SIM_OBSERVE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "erspan_records.h"

namespace sim {

struct ProgrammedPort {
    bool programmed = false;
    uint32_t result = 0;  // of the last route-info query
    RouteInfo info{};     // as programmed (valid while programmed)
    uint32_t programCount = 0;
    uint32_t removeCount = 0;
    std::string origin{};  // "add", "non-dyn re-add", "dyn re-add"
};

struct Removal {
    uint32_t obIndex = 0;
    uint32_t mirrorId = 0;
    uint32_t resIndex = 0;
    uint32_t isDyn = 0;
};

struct McidCall {
    uint32_t mirrorId = 0;
    uint32_t mcid = 0;
    uint32_t op = 0;
};

struct ReAdd {
    bool dynamic = false;
    uint32_t obIndex = 0;
    uint32_t mirrorId = 0;  // non-dynamic re-add only
    uint32_t count = 0;     // dynamic re-add: entries handed over
};

struct PendingProgram {
    PortObserveCfg cfg{};
    std::string origin{};
};

class ObservePorts {
public:
    void setMirrorId(uint32_t obIndex, uint32_t mirrorId) { mirrorIds_[obIndex] = mirrorId; }
    void clearMirrorId(uint32_t obIndex) { mirrorIds_.erase(obIndex); }
    std::optional<uint32_t> mirrorId(uint32_t obIndex) const;
    void setMcid(uint32_t mirrorId, uint32_t mcid) { mcids_[mirrorId] = mcid; }
    uint32_t mcidOf(uint32_t mirrorId) const;

    void fillDelInfo(const PortObserveCfg& cfg, const ObservDelKey& key, uint32_t isDyn,
                     ObservDelInfo& obsInfo, PortDelInfo& portInfo) const;
    // Unprograms the port named by the buffers; false when they are not ours.
    bool remove(const ObservDelInfo& obsInfo);
    void recordMcid(McidCall call) { mcidCalls_.push_back(call); }
    void recordReAdd(ReAdd readd) { reAdds_.push_back(readd); }

    void requestProgramming(const PortObserveCfg& cfg, std::string origin);
    std::vector<PendingProgram> takePending();
    bool programmingPending() const { return !pending_.empty(); }
    bool programmingPending(uint32_t obIndex) const { return pending_.count(obIndex) != 0; }
    void recordProgrammed(uint32_t obIndex, uint32_t result, const RouteInfo& info,
                          const std::string& origin);
    void unprogram(uint32_t obIndex);  // the configuration is gone: port and head
    // A board that restarts: nothing programmed, no head, nothing pending.
    // Mirror ids and mcids (configuration) and the histories stay.
    void powerOff();

    const ProgrammedPort* port(uint32_t obIndex) const;
    bool isProgrammed(uint32_t obIndex) const;
    const std::map<uint32_t, ProgrammedPort>& ports() const { return ports_; }
    const std::vector<Removal>& removals() const { return removals_; }
    const std::vector<McidCall>& mcidCalls() const { return mcidCalls_; }
    const std::vector<ReAdd>& reAdds() const { return reAdds_; }
    // Forgets the removals, mcid calls and re-adds so far (the ports stay).
    void discardHistory();

    void recordHead(const ArpHeadMsg& head);
    // The head in use (nullptr: the port sends with the stored record's MAC).
    const ArpHeadMsg* head(uint32_t obIndex) const;
    const std::map<uint32_t, ArpHeadMsg>& heads() const { return heads_; }
    uint32_t headUpdates() const { return headUpdates_; }
    // headUpdates() as it was right after obIndex's head was last recorded
    // (0: never), so a mirror core can tell the heads of the current cycle.
    uint32_t headUpdateOf(uint32_t obIndex) const;
    // The main board's refresh cycle is over: heads that did not come in it
    // are dropped, and the port sends with the record's MAC again.
    // `now` is the chassis tick count after it: a head sent before it
    // belongs to a cycle that is over (headIsLate).
    void endCycle(uint64_t now);
    bool headIsLate(uint64_t sentInTick) const { return sentInTick < cycleEnd_; }
    // The head came after the last cycle's end: it outlives the next one.
    bool headIsCurrent(uint32_t obIndex) const { return headUpdateOf(obIndex) > cycleMark_; }
    // A resync's head that the main board took in an earlier cycle: in use
    // until the end of the current one, like the main board's own.
    void carryHead(const ArpHeadMsg& head) { heads_[head.obIndex] = head; }
    // A resync found the main board using no head for obIndex.
    void dropHead(uint32_t obIndex) { heads_.erase(obIndex); }

private:
    std::map<uint32_t, uint32_t> mirrorIds_;
    std::map<uint32_t, uint32_t> mcids_;
    std::map<uint32_t, ProgrammedPort> ports_;
    std::map<uint32_t, PendingProgram> pending_;  // by observe index: the last request wins
    std::vector<Removal> removals_;
    std::vector<McidCall> mcidCalls_;
    std::vector<ReAdd> reAdds_;
    std::map<uint32_t, ArpHeadMsg> heads_;
    std::map<uint32_t, uint32_t> headUpdateOf_;
    uint32_t headUpdates_ = 0;
    uint32_t cycleMark_ = 0;  // headUpdates_ when the last cycle ended
    uint64_t cycleEnd_ = 0;   // the chassis tick count then
};

}  // namespace sim

#endif
