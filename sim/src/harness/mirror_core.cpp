// SPDX-License-Identifier: Apache-2.0
// The mirror core's side of the contract: configuration, ticks, route-info
// queries, and the pump that runs after every entry point.
#include "sim/mirror_core.h"

#include <algorithm>
#include <cstring>

#include "erspan_api.h"
#include "sim/chassis.h"
#include "sim/codes.h"
#include "sim/describe.h"

namespace sim {
namespace {

// Runs the library on the boards and carries its effects from one to another. Configuration calls
// and ticks select a board, enter the library and leave messages on the bus; pump then delivers
// them, serves resyncs, learns neighbours and programs ports until a full pass finds nothing to
// do. A delivered message goes through deliver, deliverTo, receive, take and apply, and may ask
// for a port to be programmed on the way. The pumping_ flag keeps a pump from starting inside
// another, so nested work is left to the outer one.
template <class Record>
bool recordOf(const SyncMessage& message, Record& out)
{
    if (message.data.size() != sizeof(Record)) {
        return false;
    }
    std::memcpy(&out, message.data.data(), sizeof(Record));
    return true;
}

bool isTimerMsg(const Bytes& msg)
{
    uint32_t type = 0;
    // A message too short to hold a type is not a timer message; reading it would run past its
    // end.
    if (msg.size() < sizeof type) {
        return false;
    }
    std::memcpy(&type, msg.data(), sizeof type);
    return type == ERSPAN_TIMER_MSG_TYPE;
}

// Text for the journal only while it records: benchmarks run with it off.
template <class Record>
std::string described(Chassis& chassis, const Record& record)
{
    return chassis.journal().recording() ? describe(record) : std::string();
}

// The observe index a table-sync message is about.
std::optional<uint32_t> obIndexOf(const SyncMessage& message)
{
    MirrorArp rec{};
    MirrorKey key{};
    AibRes res{};
    switch (message.tableId) {
        case ERSPAN_SYNC_ARP_ADD:
        case ERSPAN_SYNC_ARP_REFRESH:
            // A payload of the wrong size gives no index, so take requests no programming for it.
            return recordOf(message, rec) ? std::optional<uint32_t>(rec.obIndex) : std::nullopt;
        case ERSPAN_SYNC_ARP_DEL:
            return recordOf(message, key) ? std::optional<uint32_t>(key.obIndex) : std::nullopt;
        case ERSPAN_SYNC_AIB_ADD:
        case ERSPAN_SYNC_AIB_DEL:
            return recordOf(message, res) ? std::optional<uint32_t>(res.obIndex) : std::nullopt;
        default:
            return std::nullopt;
    }
}

RouteInfo prefilledRouteInfo()
{
    RouteInfo info;
    // Filling with a known byte, not zero, makes a field the library left unwritten stand out from
    // one it set to zero.
    std::memset(&info, kRouteInfoFill, sizeof info);
    return info;
}

// Clears the pumping flag also when a scenario throws out of a pump.
class PumpGuard {
public:
    // The destructor clears the flag instead of restoring an earlier value, so a guard may only be
    // made while the flag is clear. pump and tickTogether both test it first.
    explicit PumpGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~PumpGuard() { flag_ = false; }
    PumpGuard(const PumpGuard&) = delete;
    PumpGuard& operator=(const PumpGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

ScopedBoard::ScopedBoard(Chassis& chassis, std::string_view board)
    : chassis_(chassis), previous_(&chassis.current())
{
    chassis_.select(board);
}

ScopedBoard::~ScopedBoard()
{
    chassis_.select(*previous_);
}

// The entry is added before the library runs, so whatever the call triggers follows it in the
// journal. The returned index lets endEntry fill in the result afterwards.
size_t MirrorCore::beginEntry(std::string_view name, std::string args)
{
    Call call;
    call.kind = CallKind::Entry;
    call.board = chassis_.current().name();
    call.name = std::string(name);
    call.args = std::move(args);
    return chassis_.journal().add(std::move(call));
}

void MirrorCore::endEntry(size_t index, uint32_t result)
{
    Journal& journal = chassis_.journal();
    // The entry may not be there: nothing is stored while recording is off, and entries can be
    // discarded while the call runs.
    if (journal.recording() && journal.holds(index)) {
        journal.at(index).result = result;
    }
}

void MirrorCore::core(std::string_view name, std::string args)
{
    Call call;
    call.kind = CallKind::Core;
    call.board = chassis_.current().name();
    call.name = std::string(name);
    call.args = std::move(args);
    chassis_.journal().add(std::move(call));
}

PortResult MirrorCore::addObservePort(const PortObserveCfg& cfg)
{
    // Every board gets the configuration before the library is called, because programming and
    // take look it up on the board concerned. A mirror id already set is kept.
    for (Board* b : chassis_.boards()) {
        b->db().putConfig(cfg);
        if (!b->observe().mirrorId(cfg.obIndex)) {
            b->observe().setMirrorId(cfg.obIndex, kMirrorIdBase + cfg.obIndex);
        }
    }
    const std::string main = chassis_.mainBoard().name();
    PortResult result;
    {
        const ScopedBoard selected(chassis_, main);
        result.addArp =
            entry("ERSPAN_AddArp", described(chassis_, cfg), [&] { return ERSPAN_AddArp(&cfg); });
        // Delivers what ERSPAN_AddArp posted before the AIB half begins. Inside a running pump
        // this returns at once and the messages wait for the outer loop.
        pump();
        result.addAib = entry("ERSPAN_AddAib", "key=" + keyText(keyOf(cfg)) + " addFlag=1",
                              [&] { return ERSPAN_AddAib(&cfg, 1); });
    }
    // Programming is requested only after both library calls, so the ports are not asked for on
    // this account while the AIB half is still to come.
    for (Board* b : chassis_.boards()) {
        b->observe().requestProgramming(cfg, "add");
    }
    pump();
    return result;
}

PortResult MirrorCore::changeObservePort(const PortObserveCfg& cfg)
{
    // A change is a full removal followed by an add, and the removal is skipped when the main
    // board does not know the key.
    if (chassis_.mainBoard().db().configs().contains(keyOf(cfg))) {
        removeObservePort(keyOf(cfg));
    }
    return addObservePort(cfg);
}

RemoveResult MirrorCore::removeObservePort(const MirrorKey& key)
{
    Board& main = chassis_.mainBoard();
    const std::optional<PortObserveCfg> stored = main.db().configs().get(key);
    if (!stored) {
        return RemoveResult{code::kNotFound, code::kNotFound};
    }
    // Each call gets its own copy, so nothing the first one writes to its argument can reach the
    // second. The copies also outlive the stored row, which is erased further down.
    PortObserveCfg arpCfg = *stored;
    PortObserveCfg aibCfg = *stored;
    RemoveResult result;
    const std::string keyWords = "key=" + keyText(key);
    result.delArp =
        callAs(main.name(), "ERSPAN_DelArp", keyWords, [&] { return ERSPAN_DelArp(&arpCfg); });
    result.delAib =
        callAs(main.name(), "ERSPAN_DelAib", keyWords, [&] { return ERSPAN_DelAib(&aibCfg); });
    // The configuration goes only after both delete calls have returned, and it goes from every
    // board, along with the programmed state of the port.
    for (Board* b : chassis_.boards()) {
        const ScopedBoard selected(chassis_, b->name());
        b->db().eraseConfig(key);
        b->observe().unprogram(key.obIndex);
        core("core.unprogram", "ob=" + std::to_string(key.obIndex));
    }
    return result;
}

uint32_t MirrorCore::tick(std::string_view board)
{
    // Settled before the library runs, so a change of main board during the call does not alter
    // how this tick is counted.
    const bool mainTicks = chassis_.mainBoard().name() == board;
    callAs(board, "ERSPAN_ProcTimerEvent", [] { ERSPAN_ProcTimerEvent(); });
    const uint32_t handed = drainQueue(board);
    endTick(mainTicks);
    return handed;
}

// The end of a tick: delayed messages due arrive; after the main board's
// refresh cycle the heads that did not come in it are dropped and its digest
// goes out; every board re-programs the ports its tables no longer match.
void MirrorCore::endTick(bool mainTicked)
{
    const uint64_t now = chassis_.advanceTick();
    // These messages go straight to receive and not through deliverTo, so a fault rule cannot hit
    // the same message twice. One held for a board that is no longer in the chassis is dropped.
    for (const HeldSync& held : chassis_.busFaults().releaseDue(now)) {
        if (Board* to = chassis_.findBoard(held.board)) {
            receive(*to, held.message);
        }
    }
    pump();
    if (mainTicked) {
        // The pump above comes first so that heads still on the bus are recorded before the cycle
        // is closed; after that they could be refused as late.
        for (Board* b : chassis_.boards()) {
            b->observe().endCycle(chassis_.ticks());
        }
        ++mainTicks_;
        // With a period of 3 the digests go out on the main board's ticks 3, 6 and 9. A period of
        // 0 turns them off, and the test for it must come first to avoid a division by zero.
        if (digestPeriod_ != 0 && mainTicks_ % digestPeriod_ == 0) {
            postDigests();
        }
        pump();
    }
    // Compared only after the pumps have brought the tables up to date; the last pump carries out
    // the programming this asks for.
    reconcileAll();
    pump();
}

uint32_t MirrorCore::tickTogether(const std::vector<std::string>& boards)
{
    if (pumping_) {
        return 0;  // inside a pump a tick cannot be simultaneous with anything
    }
    uint32_t handed = 0;
    const std::string main = chassis_.mainBoard().name();
    const bool mainTicks = std::find(boards.begin(), boards.end(), main) != boards.end();
    {
        // Holding the flag makes any pump started in this block return at once. No board sees
        // another's messages until all of them have run their timer event and emptied their
        // queues, which is what makes the ticks simultaneous.
        const PumpGuard holdDelivery(pumping_);
        for (const std::string& name : boards) {
            const ScopedBoard selected(chassis_, name);
            entry("ERSPAN_ProcTimerEvent", std::string(), [] { ERSPAN_ProcTimerEvent(); });
        }
        for (const std::string& name : boards) {
            handed += drainQueue(name);
        }
    }
    pump();
    // Called once for the whole group, so the chassis clock moves by one tick however many boards
    // took part.
    endTick(mainTicks);
    return handed;
}

uint32_t MirrorCore::drainQueue(std::string_view board)
{
    Board& b = chassis_.board(board);
    uint32_t handed = 0;
    // Runs until the queue is empty, so messages queued by the handlers themselves are handled in
    // the same call.
    while (std::optional<Bytes> msg = b.queue().pop()) {
        // Other messages are journalled and dropped, and are not part of the returned count.
        if (!isTimerMsg(*msg)) {
            const ScopedBoard selected(chassis_, board);
            core("core.queueIgnored", std::to_string(msg->size()) + " bytes");
            continue;
        }
        TimerMsg timer{};
        // Copies no more than either side holds: a short message leaves the rest of the timer
        // record zero, and a long one is cut off.
        std::memcpy(&timer, msg->data(), std::min(msg->size(), sizeof timer));
        callAs(board, "ERSPAN_ProcTimerMsg", [&] { return ERSPAN_ProcTimerMsg(&timer); });
        ++handed;
    }
    return handed;
}

RouteInfoAnswer MirrorCore::routeInfo(std::string_view board, const PortObserveCfg& cfg)
{
    RouteInfoAnswer answer{0, prefilledRouteInfo()};
    const ScopedBoard selected(chassis_, board);
    answer.result = entry("ERSPAN_GetRouteInfo", "key=" + keyText(keyOf(cfg)),
                          [&] { return ERSPAN_GetRouteInfo(&cfg, &answer.info); });
    pump();
    return answer;
}

void MirrorCore::pump()
{
    if (pumping_) {
        return;  // a pump is running further up: it will see the new work
    }
    const PumpGuard guard(pumping_);
    bool busy = true;
    while (busy) {
        busy = deliverBus();
        // Each call stands on the left of the || so that it runs even when busy is already true;
        // the other way round, one busy step would skip the rest. The loop ends after a pass in
        // which all five steps report no work.
        busy = serveResyncs() || busy;
        busy = releaseParked() || busy;
        busy = learnAll() || busy;
        busy = programAll() || busy;
    }
}

bool MirrorCore::deliverBus()
{
    bool delivered = false;
    // Messages posted while one is being delivered are picked up by this same loop.
    while (std::optional<SyncMessage> message = chassis_.bus().take()) {
        deliver(*message);
        delivered = true;
    }
    return delivered;
}

// One writer: only the main board's messages are delivered (a peer's refresh
// changes its own tables only). The standbys take them first; the other
// boards when every standby has, in order (releaseParked).
void MirrorCore::deliver(const SyncMessage& message)
{
    // A message with an addressee skips the writer test and the standby order below. If that board
    // is gone, the message is dropped.
    if (!message.to.empty()) {
        if (Board* to = chassis_.findBoard(message.to)) {
            deliverTo(*to, message);
        }
        return;
    }
    Board& main = chassis_.mainBoard();
    // Compared with the main board of this moment, so messages the old one left on the bus are
    // refused after a switchover.
    if (message.from != main.name()) {
        if (chassis_.journal().recording()) {
            const ScopedBoard selected(chassis_, message.from);
            core("core.syncNotWriter",
                 "id=" + std::to_string(message.tableId) + " from=" + message.from);
        }
        return;
    }
    if (message.tableId == ERSPAN_SYNC_ARP_HEAD) {
        deliverTo(main, message);  // the main board's hardware uses its own head too
    }
    for (Board* b : chassis_.boards()) {
        if (b != &main && isStandby(*b)) {
            deliverTo(*b, message);
        }
    }
    // A message must also wait when an earlier one is parked, even if the standbys already have
    // it: with 7 parked, 8 passing it would look like a gap to the other boards. A digest does not
    // wait, as the bus gives it no number of its own.
    if (message.tableId == kSyncDigest || (parked_.empty() && standbysHave(message.senderSeq))) {
        deliverToOthers(message);
    } else {
        parked_.push_back(message);
    }
}

void MirrorCore::deliverToOthers(const SyncMessage& message)
{
    Board& main = chassis_.mainBoard();
    for (Board* b : chassis_.boards()) {
        if (b != &main && !isStandby(*b)) {
            deliverTo(*b, message);
        }
    }
}

void MirrorCore::deliverTo(Board& to, const SyncMessage& message)
{
    BusFaults& faults = chassis_.busFaults();
    const std::optional<SyncFault> fault =
        faults.empty() ? std::nullopt : faults.consult(message.tableId, to.name());
    if (!fault) {
        receive(to, message);
        return;
    }
    const ScopedBoard selected(chassis_, to.name());
    const std::string what = "id=" + std::to_string(message.tableId) + " from=" + message.from;
    switch (fault->kind) {
        case SyncFaultKind::Drop:
            core("core.syncDropped", what);
            return;
        case SyncFaultKind::Duplicate:
            core("core.syncDuplicated", what);
            // The first copy uses take, so messages held back for this board are not released
            // between the two copies; receive lets them go after the second.
            take(to, message);
            receive(to, message);
            return;
        case SyncFaultKind::Delay:
            core("core.syncDelayed", what + " ticks=" + std::to_string(fault->ticks));
            // A delay of 3 ticks set at tick 10 falls due at 13 and is released by endTick.
            // Messages that follow in the meantime overtake it.
            faults.hold(HeldSync{message, to.name(), false, chassis_.ticks() + fault->ticks});
            return;
        case SyncFaultKind::Reorder:
            core("core.syncHeld", what);
            // Normally released right after the next message this board receives. The due tick two
            // ahead is the fallback for when nothing follows.
            faults.hold(HeldSync{message, to.name(), true, chassis_.ticks() + 2});
            return;
    }
}

// A message a board applies releases what was held back to follow it.
void MirrorCore::receive(Board& to, const SyncMessage& message)
{
    take(to, message);
    // Uses take and not receive, so a released message does not set off another release.
    for (const SyncMessage& held : chassis_.busFaults().releaseReordered(to.name())) {
        take(to, held);
    }
}

// A message that arrives: the platform's own, or the main board's next one.
void MirrorCore::take(Board& to, const SyncMessage& message)
{
    if (message.tableId == kSyncResync) {
        applyResync(to, message);
        return;
    }
    if (message.tableId == kSyncDigest) {
        checkDigest(to, message);
        return;
    }
    if (!accept(to, message)) {
        return;
    }
    // The main board is the source of the tables, so it does not leave sync or request programming
    // here. Of the broadcast messages, only heads are delivered to it.
    if (&to == &chassis_.mainBoard()) {
        apply(to, message);
        return;
    }
    if (apply(to, message) != 0) {
        leaveSync(to, SyncStatus::OutOfSync);  // the next digest asks for a resync
    }
    // A record or pair that comes after the port was programmed (it waited
    // for the standbys, or for a resync) programs the port it completes.
    const std::optional<uint32_t> ob = obIndexOf(message);
    // Refreshes are left out because apply has its own switch for reprogramming on them. The
    // pending test avoids a second request for a port that is already waiting to be programmed.
    if (ob && message.tableId != ERSPAN_SYNC_ARP_REFRESH && !to.observe().programmingPending(*ob) &&
        portParts(to, *ob)) {
        if (const std::optional<PortObserveCfg> cfg = to.db().configs().get(sim::key(0, *ob))) {
            to.observe().requestProgramming(*cfg, "sync " + std::to_string(message.tableId));
        }
    }
}

uint32_t MirrorCore::apply(Board& to, const SyncMessage& message)
{
    const ScopedBoard selected(chassis_, to.name());
    MirrorArp rec{};
    MirrorKey key{};
    AibRes res{};
    ArpHeadMsg head{};
    const uint32_t id = message.tableId;
    if ((id == ERSPAN_SYNC_ARP_ADD || id == ERSPAN_SYNC_ARP_REFRESH) && recordOf(message, rec)) {
        const uint32_t written = entry("ERSPAN_WriteMirrorArp", described(chassis_, rec),
                                       [&] { return ERSPAN_WriteMirrorArp(&rec); });
        // The qualified name is needed because the local variable `key` hides the function.
        const std::optional<PortObserveCfg> cfg = to.db().configs().get(sim::key(0, rec.obIndex));
        // Reprogramming on a refresh depends on the switch, a successful write, a stored
        // configuration and the port's parts being present.
        if (id == ERSPAN_SYNC_ARP_REFRESH && reprogramOnRefreshSync_ && written == 0 && cfg &&
            portParts(to, rec.obIndex)) {
            to.observe().requestProgramming(*cfg, "sync 4");
        }
        return written;
    }
    if (id == ERSPAN_SYNC_ARP_DEL && recordOf(message, key)) {
        // The row is erased directly and not by a library call, so the journal shows it as a core
        // step.
        to.db().mirrorArps().erase(key);
        core("core.deleteMirrorArp", "key=" + keyText(key));
        return 0;
    }
    if (id == ERSPAN_SYNC_AIB_ADD && recordOf(message, res)) {
        return entry("ERSPAN_AddAibRes", described(chassis_, res),
                     [&] { return ERSPAN_AddAibRes(&res); });
    }
    if (id == ERSPAN_SYNC_AIB_DEL && recordOf(message, res)) {
        return entry("ERSPAN_DelAibRes", described(chassis_, res),
                     [&] { return ERSPAN_DelAibRes(&res); });
    }
    if (id == ERSPAN_SYNC_ARP_HEAD && recordOf(message, head)) {
        // A late head is skipped but still returns 0, since any other value would make take mark
        // the board out of sync.
        if (to.observe().headIsLate(message.tick)) {
            core("core.headLate", described(chassis_, head));  // its cycle is over
            return 0;
        }
        to.observe().recordHead(head);
        core("core.recordHead", described(chassis_, head));
        return 0;
    }
    // Reached by unknown ids and by known ids whose payload has the wrong size, as recordOf fails
    // for those. Returning 0 leaves the board's sync status alone.
    core("core.ignoreSync", "id=" + std::to_string(id) + " " + describeSync(id, message.data));
    return 0;
}

bool MirrorCore::learnAll()
{
    bool learnt = false;
    for (Board* b : chassis_.boards()) {
        if (!b->l3().learningPending()) {
            continue;
        }
        const ScopedBoard selected(chassis_, b->name());
        for (const Learnt& one : b->l3().learnPending()) {
            const std::string ip =
                one.family == 0 ? formatIpv4(one.ip[0]) : formatIpv6Key(one.ip.data());
            core(one.family == 0 ? "core.learnArp" : "core.learnNd",
                 "if=" + std::to_string(one.ifIndex) + " ip=" + ip);
            // Set only when something was really learnt, so a board with learning pending but no
            // result does not keep the pump looping.
            learnt = true;
        }
    }
    return learnt;
}

bool MirrorCore::programAll()
{
    bool programmed = false;
    for (Board* b : chassis_.boards()) {
        for (const PendingProgram& request : b->observe().takePending()) {
            program(*b, request);
            // Reporting work makes pump take another pass, which picks up messages or requests
            // that the programming itself caused.
            programmed = true;
        }
    }
    return programmed;
}

void MirrorCore::program(Board& board, const PendingProgram& request)
{
    const ScopedBoard selected(chassis_, board.name());
    RouteInfo info = prefilledRouteInfo();
    const uint32_t result = entry("ERSPAN_GetRouteInfo", "key=" + keyText(keyOf(request.cfg)),
                                  [&] { return ERSPAN_GetRouteInfo(&request.cfg, &info); });
    // Failures are recorded as well, so the port keeps the last result code and the origin of the
    // request.
    board.observe().recordProgrammed(request.cfg.obIndex, result, info, request.origin);
    // The route info is written out only for result 0; after a failure it may still hold the fill
    // pattern.
    core("core.program", "ob=" + std::to_string(request.cfg.obIndex) + " " + request.origin +
                             " result=" + std::to_string(result) +
                             (result == 0 ? " " + described(chassis_, info) : std::string()));
}

}  // namespace sim
