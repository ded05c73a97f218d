// SPDX-License-Identifier: Apache-2.0
// The chassis and the process-wide current one.
#include "sim/chassis.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

// Owns the boards and the services they share, and keeps one process-wide chassis that is made on
// first use and replaced by reset. Sync messages are numbered by the bus as they are posted and
// leave it in the same order. Outages are turned into fault rules when added and retired as ticks
// advance. Boards sit behind unique pointers, so a reference to one stays good while the list
// grows.
std::unique_ptr<Chassis>& currentChassis()
{
    static std::unique_ptr<Chassis> instance;
    return instance;
}

// The defect a new chassis carries (MutantScope): None but in tests.
Mutant& mutantOfNewChassis()
{
    static Mutant mutant = Mutant::None;
    return mutant;
}

bool refersTo(const AibRes& res, const AibRecord& aib)
{
    // The id and the version must both agree, so a pair stored for an older version of the same id
    // does not count as a reference.
    if (aib.kind == kAib2) {
        return res.aib2Id == aib.id && res.aib2Ver == aib.version;
    }
    return res.aib1Id == aib.id && res.aib1Ver == aib.version;
}

}  // namespace

uint64_t SyncBus::post(SyncMessage message)
{
    message.seq = nextSeq_++;
    // Only ids below kSyncResync take a number from the sender's own count. If a sender posts a
    // record, a digest and another record, the records get 1 and 2, so the digest in between
    // leaves no gap for the receivers.
    if (message.tableId < kSyncResync) {
        message.senderSeq = ++senderSeq_[message.from];
    }
    const uint64_t bytes = message.data.size();
    if (message.tableId == kSyncResync) {
        ++cost_.resyncs;
        cost_.resyncBytes += bytes;
        cost_.largestResync = std::max(cost_.largestResync, bytes);
    } else if (message.tableId == kSyncDigest) {
        ++cost_.digests;
        cost_.digestBytes += bytes;
    }
    // Read before the message is moved into the pending queue.
    const uint64_t seq = message.seq;
    if (history_) {
        posted_.push_back(message);
    }
    pending_.push_back(std::move(message));
    return seq;
}

uint64_t SyncBus::lastSenderSeq(const std::string& from) const
{
    const auto found = senderSeq_.find(from);
    return found == senderSeq_.end() ? 0 : found->second;
}

std::optional<SyncMessage> SyncBus::take()
{
    if (pending_.empty()) {
        return std::nullopt;
    }
    SyncMessage front = std::move(pending_.front());
    pending_.pop_front();
    return front;
}

// The old value is saved in the initializer, before the body overwrites it, so nested scopes
// unwind to the right one. The setting affects chassis built while the scope lives, not one that
// exists already.
MutantScope::MutantScope(Mutant mutant) : previous_(mutantOfNewChassis())
{
    mutantOfNewChassis() = mutant;
}

MutantScope::~MutantScope()
{
    mutantOfNewChassis() = previous_;
}

Chassis::Chassis() : mutant_(mutantOfNewChassis()), core_(*this)
{
    current_ = &addBoard(kMainBoard, Role::Main);
}

Chassis::~Chassis() = default;

Board& Chassis::addBoard(std::string name, Role role)
{
    if (findBoard(name) != nullptr) {
        throw std::invalid_argument("board \"" + name + "\" exists already");
    }
    boards_.push_back(std::make_unique<Board>(std::move(name), role));
    return *boards_.back();
}

Board& Chassis::board(std::string_view name)
{
    Board* found = findBoard(name);
    if (found == nullptr) {
        throw std::out_of_range("no board \"" + std::string(name) + "\"");
    }
    return *found;
}

Board* Chassis::findBoard(std::string_view name)
{
    for (const auto& b : boards_) {
        if (b->name() == name) {
            return b.get();
        }
    }
    return nullptr;
}

std::vector<Board*> Chassis::boards()
{
    std::vector<Board*> out;
    for (const auto& b : boards_) {
        out.push_back(b.get());
    }
    return out;
}

Board& Chassis::mainBoard()
{
    for (const auto& b : boards_) {
        // The main board is found by its isMmb answer and not by its role. If no board claims it,
        // the first in the list stands in; the list has at least the board the constructor added,
        // as a switchover only removes one when another takes over.
        if (b->answers().isMmb != 0) {
            return *b;
        }
    }
    return *boards_.front();
}

void Chassis::addOutage(const Outage& outage)
{
    // An outage of 3 ticks added at tick 5 ends at tick 8: advanceTick keeps it at 6 and 7 and
    // retires its rules at 8. The clear count is stored because rule indexes mean something else
    // once the fault list has been cleared.
    RunningOutage running{outage, ticks_ + outage.ticks, faults_.clears(), {}};
    for (FaultRule& rule : outageRules(outage)) {
        running.rules.push_back(faults_.add(std::move(rule)));
    }
    outages_.push_back(std::move(running));
}

uint64_t Chassis::advanceTick()
{
    ++ticks_;
    std::vector<RunningOutage> still;
    for (RunningOutage& running : outages_) {
        if (running.endTick > ticks_) {
            still.push_back(std::move(running));
            continue;
        }
        for (size_t rule : running.rules) {
            faults_.retire(rule, running.faultClears);
        }
    }
    outages_ = std::move(still);
    return ticks_;
}

std::vector<AibRecord> Chassis::unreferencedAibs(const Board& b) const
{
    const std::vector<AibRes> stored = b.db().aibRes().rows();
    std::vector<AibRecord> out;
    // Both the allocated and the held records are checked against the stored pairs, so a held
    // record that no pair names is listed too.
    for (const auto& list : {b.aib().allocated(), b.aib().held()}) {
        for (const AibRecord& aib : list) {
            bool referred = false;
            for (const AibRes& res : stored) {
                referred = referred || refersTo(res, aib);
            }
            if (!referred) {
                out.push_back(aib);
            }
        }
    }
    return out;
}

std::vector<AibRecord> Chassis::aibLeaks()
{
    return unreferencedAibs(mainBoard());
}

void Chassis::setRecording(bool on)
{
    journal_.setRecording(on);
    reports_.setRecording(on);
    bus_.setHistory(on);
    memory_.setHistory(on);
}

void Chassis::discardHistory()
{
    bus_.discardPosted();
    for (const auto& b : boards_) {
        b->db().discardSyncs();
        b->observe().discardHistory();
    }
}

Chassis& chassis()
{
    std::unique_ptr<Chassis>& instance = currentChassis();
    if (!instance) {
        instance = std::make_unique<Chassis>();
    }
    return *instance;
}

// References obtained from chassis() before this call dangle after it.
void reset()
{
    std::unique_ptr<Chassis>& instance = currentChassis();
    instance.reset();  // the old chassis goes first: its memory is released
    instance = std::make_unique<Chassis>();
}

}  // namespace sim
