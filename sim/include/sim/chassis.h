// SPDX-License-Identifier: Apache-2.0
// The chassis: boards by name, the table-sync bus, the current board, and
// what every board shares: the journal, the fault rules, the reports, the
// mirror memory and the mirror core.
//
// The imported services are C functions without context, so one chassis is
// current for the process: sim::chassis(). sim::reset() replaces it with a
// fresh one holding a single board "main" (role main), current. Tests reset
// in their set-up (or hold a sim::ChassisScope); references into the old
// chassis are dangling afterwards. The simulated switch is deterministic and
// single-threaded.
#ifndef ERSPAN_SIM_CHASSIS_H
#define ERSPAN_SIM_CHASSIS_H

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/aib.h"
#include "sim/board.h"
#include "sim/bus_faults.h"
#include "sim/faults.h"
#include "sim/journal.h"
#include "sim/memory.h"
#include "sim/mirror_core.h"
#include "sim/mirror_db.h"
#include "sim/outage.h"
#include "sim/reports.h"

namespace sim {

inline constexpr const char* kMainBoard = "main";

// Seeded defects, to show that the chassis campaign and the scenario files
// see them: the services answer as a library with that defect would make
// the chassis look.
enum class Mutant {
    None,
    SkipHold,            // a receiver's hold is answered 0 and nothing is held
    DeleteWithoutSync,   // table-sync 3 and 6 are answered 0 and never sent
    RefusedHoldUnbinds,  // a hold refused as held twice also drops the binding
};

// What the platform's own messages (resyncs and digests) cost on the bus.
struct SyncCost {
    uint64_t resyncs = 0;
    uint64_t resyncBytes = 0;
    uint64_t largestResync = 0;  // bytes
    uint64_t digests = 0;
    uint64_t digestBytes = 0;
};

// Table-sync messages waiting for delivery, and every message ever posted.
// Each sender numbers its messages itself (senderSeq, from 1).
class SyncBus {
public:
    uint64_t post(SyncMessage message);  // returns the message's place on the bus
    // The sender's last number (0: it has sent nothing).
    uint64_t lastSenderSeq(const std::string& from) const;
    const SyncCost& cost() const { return cost_; }
    std::optional<SyncMessage> take();
    bool empty() const { return pending_.empty(); }
    size_t pendingCount() const { return pending_.size(); }
    const std::vector<SyncMessage>& posted() const { return posted_; }
    // The place the next message will take; posted messages carry theirs in seq.
    uint64_t nextSeq() const { return nextSeq_; }
    // Forgets the messages posted so far (a long run keeps only its current step's).
    void discardPosted() { posted_.clear(); }
    void setHistory(bool on) { history_ = on; }
    bool keepsHistory() const { return history_; }

private:
    std::deque<SyncMessage> pending_;
    std::vector<SyncMessage> posted_;
    std::map<std::string, uint64_t> senderSeq_;
    SyncCost cost_;
    uint64_t nextSeq_ = 1;
    bool history_ = true;
};

class Chassis {
public:
    Chassis();
    Chassis(const Chassis&) = delete;
    Chassis& operator=(const Chassis&) = delete;
    ~Chassis();

    Board& addBoard(std::string name, Role role);  // throws on a duplicate name
    Board& board(std::string_view name);           // throws std::out_of_range
    Board* findBoard(std::string_view name);
    std::vector<Board*> boards();  // in the order they were added

    Board& current() { return *current_; }
    void select(std::string_view name) { current_ = &board(name); }
    void select(Board& b) { current_ = &b; }
    // The first board that answers MIRR_IsMmb non-zero; else the first board.
    Board& mainBoard();

    // The roles that take over from a failed main board, first to last.
    static constexpr Role kStandbyRoles[] = {Role::Smb, Role::Cmb};

    // Main-board switchover: the main board fails and leaves the chassis (it
    // receives nothing more; references to it stay valid), and `to` (empty:
    // the first SMB board, else the first CMB board) becomes the main board:
    // its role answers change and it carries on with its records; every AIB
    // that one of its stored pairs names becomes its own allocation (whether
    // it held it or not, so its pools never hand out an id still named), holds
    // no pair names are released, and the bindings it made as a standby go (a
    // main board binds nothing). Every other board then resyncs from it. Throws
    // std::invalid_argument when there is no such board or it is the failed one.
    Board& switchover(std::string_view to = {});
    const std::vector<std::unique_ptr<Board>>& failedBoards() const { return failed_; }

    SyncBus& bus() { return bus_; }
    Journal& journal() { return journal_; }
    Faults& faults() { return faults_; }
    BusFaults& busFaults() { return busFaults_; }
    MirrorMemory& memory() { return memory_; }
    Reports& reports() { return reports_; }
    MirrorCore& core() { return core_; }
    void pump() { core_.pump(); }

    // Chassis ticks: each MirrorCore::tick and tickTogether is one; delays
    // and outages count them.
    uint64_t ticks() const { return ticks_; }
    // Starts an outage now; it ends with the end of tick ticks() + ticks.
    void addOutage(const Outage& outage);
    size_t outagesInProgress() const { return outages_.size(); }
    // The end of a tick: outages that are over end. Returns the new count.
    uint64_t advanceTick();

    // AIBs allocated or held on the board that no AibRes in its database refers
    // to (by kind, id and version).
    std::vector<AibRecord> unreferencedAibs(const Board& board) const;
    // The leak a user wants to see: unreferenced AIBs of the main board.
    std::vector<AibRecord> aibLeaks();

    void setMutant(Mutant mutant) { mutant_ = mutant; }
    Mutant mutant() const { return mutant_; }

    // Benchmarks: no journal, reports, bus or memory history (counters stay).
    void setRecording(bool on);
    // A long run between its steps: forgets the messages posted and each
    // board's copies of what it sent, removed, re-added and asked of the
    // mcids, so that memory stays flat (the tables and counters stay).
    void discardHistory();

private:
    struct RunningOutage {
        Outage outage;
        uint64_t endTick = 0;
        uint64_t faultClears = 0;
        std::vector<size_t> rules;
    };

    std::vector<std::unique_ptr<Board>> boards_;
    std::vector<std::unique_ptr<Board>> failed_;
    Board* current_ = nullptr;
    SyncBus bus_;
    Journal journal_;
    Faults faults_;
    BusFaults busFaults_;
    std::vector<RunningOutage> outages_;
    uint64_t ticks_ = 0;
    Mutant mutant_ = Mutant::None;
    MirrorMemory memory_;
    Reports reports_;
    MirrorCore core_;
};

Chassis& chassis();
void reset();

// Chassis made during the scope carry the defect (a test running scenario
// files, which make their own chassis, with a seeded defect).
class MutantScope {
public:
    explicit MutantScope(Mutant mutant);
    ~MutantScope();
    MutantScope(const MutantScope&) = delete;
    MutantScope& operator=(const MutantScope&) = delete;

private:
    Mutant previous_;
};

// A fresh chassis for the scope, and another one after it.
class ChassisScope {
public:
    ChassisScope() { reset(); }
    ~ChassisScope() { reset(); }
    ChassisScope(const ChassisScope&) = delete;
    ChassisScope& operator=(const ChassisScope&) = delete;
    Chassis& operator*() const { return chassis(); }
    Chassis* operator->() const { return &chassis(); }
};

}  // namespace sim

#endif
