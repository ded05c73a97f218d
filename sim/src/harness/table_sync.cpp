// SPDX-License-Identifier: Apache-2.0
// Table sync between the boards: one writer, each message once and in its
// sender's order, the standbys before the line cards, resyncs and digests.
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "erspan_api.h"
#include "sim/chassis.h"
#include "sim/describe.h"

namespace sim {
namespace {

// A resync: this header, then the records, the pairs and the heads in use,
// each head followed by a 32-bit word: 1 when it came in the current cycle.
struct ResyncHeader {
    uint64_t asOf = 0;  // the main board's last sequence number the tables include
    uint32_t records = 0;
    uint32_t pairs = 0;
    uint32_t heads = 0;
    uint32_t reserved = 0;
};
// The header travels as raw bytes, so its size is part of the message format: 8 + 4 * 4 = 24. The
// reserved word keeps it a multiple of 8, with no hidden padding at the end.
static_assert(sizeof(ResyncHeader) == 24);

struct Digest {
    uint64_t asOf = 0;
    uint64_t hash = 0;  // of the records and pairs, in key order
};
static_assert(sizeof(Digest) == 16);

// Appends the object's bytes as they lie in memory, so T must be trivially copyable and sender and
// receiver must agree on its layout and byte order.
template <class T>
void put(Bytes& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// Reads what put wrote and moves the position on. On a short read it returns false and leaves both
// at and value as they were.
template <class T>
bool get(const Bytes& in, size_t& at, T& value)
{
    // The first test keeps the unsigned subtraction from wrapping. With 24 bytes in and at = 24, 0
    // bytes are left, so a further 4-byte read fails.
    if (in.size() < at || in.size() - at < sizeof value) {
        return false;
    }
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

// FNV-1a step: xor, then multiply modulo 2^64. The running hash goes in and comes out, so chained
// calls give the same result as one call over the joined bytes.
uint64_t fnv(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

// The hash depends on order and on every byte of a row, padding included. Two boards agree only if
// their rows are bytewise equal and come in the same order, records before pairs.
uint64_t tablesDigest(const Board& b)
{
    uint64_t hash = 1469598103934665603ull;
    for (const MirrorArp& rec : b.db().mirrorArps().rows()) {
        hash = fnv(hash, &rec, sizeof rec);
    }
    for (const AibRes& res : b.db().aibRes().rows()) {
        hash = fnv(hash, &res, sizeof res);
    }
    return hash;
}

// Scans all pairs and returns the first with this observe index, or nullopt when there is none.
std::optional<AibRes> pairOf(const Board& b, uint32_t obIndex)
{
    for (const AibRes& res : b.db().aibRes().rows()) {
        if (res.obIndex == obIndex) {
            return res;
        }
    }
    return std::nullopt;
}

// The strict form of the aib1 capacity rule, as the board answers it.
bool strictAib1(const Board& b)
{
    // The capacity value counts only when its code is 0. Code 0 with value 1 is strict; a nonzero
    // code with value 1 is strict only if aib1Flag is 2.
    const RoleAnswers& a = b.answers();
    return (a.capacityCode == 0 && a.capacityValue == 1) || a.aib1Flag == 2;
}

bool binds(const Board& b)
{
    return b.answers().isSmbOrCmb != 0 || b.answers().lpuCapability != 0;
}

// The version must match too: the same id held at another version counts as not held.
bool holds(const Board& b, uint32_t kind, uint32_t id, uint64_t version)
{
    for (const AibRecord& a : b.aib().held()) {
        if (a.kind == kind && a.id == id && a.version == version) {
            return true;
        }
    }
    return false;
}

bool samePair(const AibPair& pair, const AibRes& res)
{
    return pair.aib2Id == res.aib2Id && pair.aib1Id == res.aib1Id && pair.aib2Ver == res.aib2Ver &&
           pair.aib1Ver == res.aib1Ver;
}

// The pair held and bound as the board's role wants it.
bool pairInPlace(const Board& b, const AibRes& res)
{
    // On these boards the aib2 must be held in every case, the aib1 only under the strict rule. A
    // missing aib1 otherwise does not make the pair wrong.
    if (b.answers().isSmbOrCmb != 0) {
        if (!holds(b, kAib2, res.aib2Id, res.aib2Ver) ||
            (strictAib1(b) && !holds(b, kAib1, res.aib1Id, res.aib1Ver))) {
            return false;
        }
    }
    // A binding to a different pair, or to the same ids at other versions, fails just like no
    // binding. A board that neither holds nor binds gets true for any pair.
    if (binds(b)) {
        const std::optional<AibPair> bound = b.aib().binding(res.obIndex);
        return bound && samePair(*bound, res);
    }
    return true;
}

// The kind chooses which half of a pair is compared, so an aib1 and an aib2 that share an id and
// version are not taken for each other.
bool named(const Board& b, const AibRecord& aib)
{
    for (const AibRes& res : b.db().aibRes().rows()) {
        if ((aib.kind == kAib2 && res.aib2Id == aib.id && res.aib2Ver == aib.version) ||
            (aib.kind == kAib1 && res.aib1Id == aib.id && res.aib1Ver == aib.version)) {
            return true;
        }
    }
    return false;
}

// Every stored pair in place, and nothing held or bound that no pair accounts for.
bool aibsInPlace(const Board& b)
{
    // Checks both directions: from the stored pairs to the holds and bindings, then from the holds
    // and the bindings back to the pairs. The first direction alone would let leftovers pass.
    for (const AibRes& res : b.db().aibRes().rows()) {
        if (!pairInPlace(b, res)) {
            return false;
        }
    }
    for (const AibRecord& aib : b.aib().held()) {
        if (!named(b, aib)) {
            return false;
        }
    }
    for (const auto& [obIndex, pair] : b.aib().bindings()) {
        // On a board that does not bind, any binding at all is a leftover, even one whose pair is
        // stored.
        if (!binds(b) || !pairOf(b, obIndex)) {
            return false;
        }
    }
    return true;
}

// The observe indexes the board has a configuration of, each once.
std::set<uint32_t> configured(const Board& b)
{
    std::set<uint32_t> out;
    for (const PortObserveCfg& cfg : b.db().configs().rows()) {
        out.insert(cfg.obIndex);
    }
    return out;
}

}  // namespace

// True when what is programmed on the port disagrees with the board's own tables. reconcileAll and
// applyResync use it to find the ports to program again.
bool portParts(const Board& b, uint32_t obIndex)
{
    if (!b.db().configs().contains(key(0, obIndex))) {
        return false;  // a removed port is unprogrammed by its removal
    }
    const std::optional<MirrorArp> rec = b.db().mirrorArps().get(key(0, obIndex));
    const std::optional<AibRes> res = pairOf(b, obIndex);
    // A record with outIfIndex 0 does not count as resolved: the port should then be unprogrammed,
    // and a port still programmed is reported as parted.
    const bool wanted = rec && rec->outIfIndex != 0 && res;
    const ProgrammedPort* port = b.observe().port(obIndex);
    const bool programmed = port != nullptr && port->programmed;
    if (programmed != wanted) {
        return true;
    }
    // Past the test above, programmed equals wanted, so a programmed port has port, rec and res
    // all set and the dereferences hold. Only these three fields are compared; changes to others
    // go unseen here.
    return programmed && (port->info.outIfIndex != rec->outIfIndex ||
                          port->info.vsiIndex != rec->vsiIndex || port->info.aib2Id != res->aib2Id);
}

// Looks at the role alone, and the main board may have one of these roles too, so both callers
// rule the main board out first.
bool MirrorCore::isStandby(const Board& b)
{
    return b.role() == Role::Smb || b.role() == Role::Cmb;
}

// Every standby has taken the main board's messages up to senderSeq.
bool MirrorCore::standbysHave(uint64_t senderSeq)
{
    Board& main = chassis_.mainBoard();
    for (Board* b : chassis_.boards()) {
        if (b == &main || !isStandby(*b)) {
            continue;
        }
        // A standby whose apply failed is out of sync but has the message: a
        // switchover resyncs every board from the new main board at once.
        const SyncState& st = b->sync();
        // Sequence numbers count per sender, so an applied number reached under another main board
        // says nothing about this one. With no standby at all the answer is true.
        if (st.source != main.name() || st.applied < senderSeq) {
            return false;
        }
    }
    return true;
}

// Works from the front and stops at the first message the standbys still lack, so later ones
// cannot overtake it. With 7 and 8 parked and the standbys at 7, message 7 goes out and 8 stays.
// Returns true also when messages were only dropped.
bool MirrorCore::releaseParked()
{
    const std::string main = chassis_.mainBoard().name();
    size_t released = 0;
    while (released < parked_.size()) {
        const SyncMessage& next = parked_[released];
        if (next.from == main && !standbysHave(next.senderSeq)) {
            break;
        }
        if (next.from == main) {
            deliverToOthers(next);  // a failed main board's are dropped: one writer
        }
        ++released;
    }
    // Erased only after the loop, because next refers into parked_ while a message is being
    // delivered.
    parked_.erase(parked_.begin(), parked_.begin() + static_cast<std::ptrdiff_t>(released));
    return released != 0;
}

void MirrorCore::leaveSync(Board& b, SyncStatus status)
{
    SyncState& st = b.sync();
    // The time is stamped only on the way out of InSync, so a board that fails again while out of
    // sync keeps the tick at which it first left.
    if (st.status == SyncStatus::InSync) {
        st.since = chassis_.ticks();
    }
    st.status = status;
}

// The main board's next message, once; anything else is not applied.
bool MirrorCore::accept(Board& to, const SyncMessage& message)
{
    Board& main = chassis_.mainBoard();
    if (&to == &main) {
        return message.from == main.name();  // its own head
    }
    SyncState& st = to.sync();
    // Only a fresh board takes its source from a message. Later the source changes only through
    // applyResync, which also sets the applied number that goes with it.
    if (st.source.empty() && st.applied == 0 && st.status == SyncStatus::InSync) {
        st.source = message.from;  // the first main board this board hears
    }
    // Returns false so that callers can refuse in one statement. The journal text is built only
    // while recording.
    const auto refuse = [&](const char* why) {
        if (chassis_.journal().recording()) {
            const ScopedBoard selected(chassis_, to.name());
            core(why, "id=" + std::to_string(message.tableId) + " from=" + message.from +
                          " seq=" + std::to_string(message.senderSeq) +
                          " applied=" + std::to_string(st.applied));
        }
        return false;
    };
    // Both must match. After a switchover the board still has the old main board as its source, so
    // it refuses the new one's messages until a resync has moved it over.
    if (message.from != main.name() || st.source != message.from) {
        return refuse("core.syncStale");
    }
    // A message refused here is not lost for good: the resync brings the tables up to its own
    // asOf, and a later digest exposes anything still missing.
    if (st.status != SyncStatus::InSync) {
        return refuse("core.syncWaiting");
    }
    // With applied at 5, message 5 is a repeat and is dropped, message 6 is accepted, and message
    // 8 is a gap, since 6 and 7 are missing.
    if (message.senderSeq <= st.applied) {
        ++st.gaps;
        return refuse("core.syncOld");
    }
    if (message.senderSeq > st.applied + 1) {
        ++st.gaps;
        // Called for its journal entry only, before the request below changes the board's status.
        refuse("core.syncGap");
        requestResync(to.name());
        return false;
    }
    // Counts the message as taken, whatever comes of applying it. standbysHave relies on this
    // number, so a failed apply does not hold up the line cards.
    st.applied = message.senderSeq;
    return true;
}

// Only queues the wish; serveResyncs sends the tables. An unknown board and the main board itself
// are ignored.
void MirrorCore::requestResync(std::string_view board, std::string origin)
{
    Board* b = chassis_.findBoard(board);
    if (b == nullptr || b == &chassis_.mainBoard()) {
        return;
    }
    leaveSync(*b, SyncStatus::OutOfSync);
    // One wish per board: a repeated request keeps the place in the queue and the origin of the
    // first.
    for (const auto& [name, why] : resyncWanted_) {
        if (name == board) {
            return;
        }
    }
    resyncWanted_.emplace_back(std::string(board), std::move(origin));
}

// The main board answers the resyncs asked for: a standby at once, another
// board once every standby is in sync.
bool MirrorCore::serveResyncs()
{
    if (resyncWanted_.empty()) {
        return false;
    }
    Board& main = chassis_.mainBoard();
    // Judged once, before the loop, so a standby served in this call opens the way for the other
    // boards only at a later call. The measure is source and applied number, not status.
    const bool standbysInSync = standbysHave(chassis_.bus().lastSenderSeq(main.name()));
    std::vector<std::pair<std::string, std::string>> waiting;
    bool served = false;
    // The queue is emptied before the loop, so a request made while this runs lands in the fresh
    // queue and is not lost. Boards that must wait are added back behind it.
    for (auto& [name, origin] : std::exchange(resyncWanted_, {})) {
        Board* b = chassis_.findBoard(name);
        if (b == nullptr || b == &main) {
            continue;
        }
        if (!isStandby(*b) && !standbysInSync) {
            waiting.emplace_back(std::move(name), std::move(origin));
            continue;
        }
        const std::vector<MirrorArp> records = main.db().mirrorArps().rows();
        const std::vector<AibRes> pairs = main.db().aibRes().rows();
        const std::map<uint32_t, ArpHeadMsg>& heads = main.observe().heads();
        SyncMessage snapshot;
        snapshot.from = main.name();
        snapshot.to = name;
        snapshot.tableId = kSyncResync;
        snapshot.tick = chassis_.ticks();
        put(snapshot.data,
            ResyncHeader{chassis_.bus().lastSenderSeq(main.name()),
                         static_cast<uint32_t>(records.size()), static_cast<uint32_t>(pairs.size()),
                         static_cast<uint32_t>(heads.size()), 0});
        for (const MirrorArp& rec : records) {
            put(snapshot.data, rec);
        }
        for (const AibRes& res : pairs) {
            put(snapshot.data, res);
        }
        for (const auto& [obIndex, head] : heads) {
            put(snapshot.data, head);
            put(snapshot.data, uint32_t{main.observe().headIsCurrent(obIndex) ? 1u : 0u});
        }
        chassis_.bus().post(std::move(snapshot));
        // Set directly, as requestResync has already taken the board out of sync and stamped the
        // time. Until the snapshot is applied, accept refuses ordinary messages.
        b->sync().status = SyncStatus::Resyncing;
        // One per board: a resync lost on its way is asked for again, not kept twice.
        const std::string board = name;  // a structured binding is not captured
        std::erase_if(resyncServed_, [&](const auto& row) { return row.first == board; });
        resyncServed_.emplace_back(name, std::move(origin));
        served = true;
    }
    for (auto& w : waiting) {
        resyncWanted_.push_back(std::move(w));
    }
    return served;
}

// The board takes the main board's tables: what differs is replaced, what
// the main board no longer has goes, holds and bindings follow the pairs.
void MirrorCore::applyResync(Board& to, const SyncMessage& message)
{
    Board& main = chassis_.mainBoard();
    const ScopedBoard selected(chassis_, to.name());
    const auto text = [&](const auto& record) {
        return chassis_.journal().recording() ? describe(record) : std::string();
    };
    std::string origin = "resync";
    // The origin is handed over once: it leaves the list here even if the message is then refused,
    // and later labels the programming requests.
    for (auto it = resyncServed_.begin(); it != resyncServed_.end(); ++it) {
        if (it->first == to.name()) {
            origin = it->second;
            resyncServed_.erase(it);
            break;
        }
    }
    // A board already in sync refuses the snapshot. It may have applied newer messages since, and
    // older tables would set it back.
    if (&to == &main || message.from != main.name() || to.sync().status == SyncStatus::InSync) {
        core("core.resyncStale", "from=" + message.from);
        return;
    }
    // The whole message is read into local tables first, so a malformed one leaves the board's own
    // tables untouched.
    ResyncHeader header;
    size_t at = 0;
    KeyedTable<MirrorArp> records;
    KeyedTable<AibRes> pairs;
    std::vector<std::pair<ArpHeadMsg, uint32_t>> heads;
    bool whole = get(message.data, at, header);
    // Testing whole in each loop stops at the first short read, so a count larger than the data
    // cannot keep the loop running.
    for (uint32_t i = 0; whole && i < header.records; ++i) {
        MirrorArp rec{};
        whole = get(message.data, at, rec);
        records.put(keyOf(rec), rec);
    }
    for (uint32_t i = 0; whole && i < header.pairs; ++i) {
        AibRes res{};
        whole = get(message.data, at, res);
        pairs.put(keyOf(res), res);
    }
    for (uint32_t i = 0; whole && i < header.heads; ++i) {
        ArpHeadMsg head{};
        uint32_t current = 0;
        whole = get(message.data, at, head) && get(message.data, at, current);
        heads.emplace_back(head, current);
    }
    // Leftover bytes are as bad as missing ones. The board stays out of sync after this, so the
    // next digest makes it ask again.
    if (!whole || at != message.data.size()) {
        core("core.ignoreSync", "id=" + std::to_string(message.tableId) + " malformed");
        return;
    }
    core("core.resync",
         "records=" + std::to_string(header.records) + " pairs=" + std::to_string(header.pairs) +
             " heads=" + std::to_string(header.heads) + " seq=" + std::to_string(header.asOf));
    // Observe indexes whose record or pair was changed below. Their ports are programmed again at
    // the end, once all tables are settled.
    std::set<uint32_t> touched;
    bool failed = false;
    for (const MirrorArp& own : to.db().mirrorArps().rows()) {
        if (!records.contains(keyOf(own))) {
            to.db().mirrorArps().erase(keyOf(own));
            core("core.deleteMirrorArp", "key=" + keyText(keyOf(own)));
            touched.insert(own.obIndex);
        }
    }
    for (MirrorArp rec : records.rows()) {
        const std::optional<MirrorArp> own = to.db().mirrorArps().get(keyOf(rec));
        // Equal rows are skipped, so a resync does not disturb ports that are already right.
        if (own && std::memcmp(&*own, &rec, sizeof rec) == 0) {
            continue;
        }
        // The call stands left of the ||, so each row is still written after an earlier one has
        // failed. With the operands swapped, the first failure would skip the remaining writes.
        failed = entry("ERSPAN_WriteMirrorArp", text(rec),
                       [&] { return ERSPAN_WriteMirrorArp(&rec); }) != 0 ||
                 failed;
        touched.insert(rec.obIndex);
    }
    for (AibRes own : to.db().aibRes().rows()) {
        const std::optional<AibRes> wanted = pairs.get(keyOf(own));
        // Equal bytes are not enough: a pair whose AIBs are not held or bound as the role wants is
        // removed here and added afresh below.
        if (wanted && std::memcmp(&*wanted, &own, sizeof own) == 0 && pairInPlace(to, own)) {
            continue;
        }
        // Whatever the library's delete leaves behind, the pair is gone after it.
        entry("ERSPAN_DelAibRes", text(own), [&] { return ERSPAN_DelAibRes(&own); });
        to.db().aibRes().erase(keyOf(own));
        to.aib().forgetOwner(own.obIndex);
        touched.insert(own.obIndex);
    }
    // Whatever is absent by now is either new or was just removed, so a changed pair is handled as
    // a delete followed by an add.
    for (AibRes res : pairs.rows()) {
        if (to.db().aibRes().contains(keyOf(res))) {
            continue;
        }
        failed =
            entry("ERSPAN_AddAibRes", text(res), [&] { return ERSPAN_AddAibRes(&res); }) != 0 ||
            failed;
        touched.insert(res.obIndex);
    }
    // Must follow the pair loops: named reads the board's own table, and a hold is a leftover only
    // once that table has its final rows.
    for (const AibRecord& aib : to.aib().held()) {
        if (!named(to, aib)) {
            AibRequest request{};
            request.aibKind = aib.kind;
            AibHandle handle{};
            handle.aibId = aib.id;
            handle.aibVer = aib.version;
            to.aib().free(request, handle);
            core("core.releaseHold",
                 "kind=" + std::to_string(aib.kind) + " id=" + std::to_string(aib.id));
        }
    }
    // Walks a copy, since unbinding changes the map of bindings.
    for (const auto& [obIndex, pair] : std::map<uint32_t, AibPair>(to.aib().bindings())) {
        if (!binds(to) || !pairOf(to, obIndex)) {
            to.aib().bind(obIndex, 0, pair);
            core("core.unbind", "ob=" + std::to_string(obIndex));
        }
    }
    std::set<uint32_t> headsInUse;
    if (to.observe().headIsLate(message.tick)) {
        // With the list empty, headsInUse stays empty too, and the loop further down drops every
        // head the board has.
        heads.clear();  // the cycle they were in use in is over
    }
    for (const auto& [head, current] : heads) {
        if (current != 0) {
            to.observe().recordHead(head);
        } else {
            to.observe().carryHead(head);
        }
        headsInUse.insert(head.obIndex);
    }
    // Again a copy, because dropHead removes entries from the map being walked.
    for (const auto& [obIndex, head] : std::map<uint32_t, ArpHeadMsg>(to.observe().heads())) {
        if (headsInUse.count(obIndex) == 0) {
            to.observe().dropHead(obIndex);
        }
    }
    for (uint32_t obIndex : configured(to)) {
        const std::optional<PortObserveCfg> cfg = to.db().configs().get(key(0, obIndex));
        // touched is needed beside portParts, which compares only outIfIndex, vsiIndex and the
        // aib2 id. A record that changed elsewhere, or a new aib1, would not show there.
        if (cfg && (touched.count(obIndex) != 0 || portParts(to, obIndex))) {
            to.observe().requestProgramming(*cfg, origin);
        }
    }
    SyncState& st = to.sync();
    st.source = main.name();
    // Moves on even when a library call failed. The board then stays OutOfSync, accept keeps
    // refusing messages, and the next digest leads to another resync.
    st.applied = header.asOf;
    ++st.resyncs;
    st.status = failed ? SyncStatus::OutOfSync : SyncStatus::InSync;
}

// Brings a new main board's tables in line with its configurations: rows of unconfigured ports go
// first, then configured ports without a record or a pair are resolved again.
void MirrorCore::takeOver(Board& main)
{
    const ScopedBoard selected(chassis_, main.name());
    const std::set<uint32_t> ports = configured(main);
    for (const MirrorArp& rec : main.db().mirrorArps().rows()) {
        if (ports.count(rec.obIndex) == 0) {
            main.db().mirrorArps().erase(keyOf(rec));
            core("core.deleteMirrorArp", "key=" + keyText(keyOf(rec)));
        }
    }
    for (const AibRes& res : main.db().aibRes().rows()) {
        if (ports.count(res.obIndex) != 0) {
            continue;
        }
        // Both AIBs of the pair are released before its row goes, because the row is what supplies
        // their ids and versions.
        for (const auto& [kind, id, version] : {std::tuple{kAib2, res.aib2Id, res.aib2Ver},
                                                std::tuple{kAib1, res.aib1Id, res.aib1Ver}}) {
            AibRequest request{};
            request.aibKind = kind;
            AibHandle handle{};
            handle.aibId = id;
            handle.aibVer = version;
            main.aib().free(request, handle);
        }
        main.db().aibRes().erase(keyOf(res));
        core("core.deleteAibRes", "key=" + keyText(keyOf(res)));
    }
    for (uint32_t obIndex : ports) {
        std::optional<PortObserveCfg> cfg = main.db().configs().get(key(0, obIndex));
        if (!cfg) {
            continue;
        }
        // Both answers are taken before the library calls, which may fill the tables. Read
        // afterwards, they could hide that the port needed work.
        const bool record = main.db().mirrorArps().contains(key(0, obIndex));
        const bool pair = pairOf(main, obIndex).has_value();
        if (!record) {
            entry("ERSPAN_AddArp", "key=" + keyText(keyOf(*cfg)),
                  [&] { return ERSPAN_AddArp(&*cfg); });
        }
        if (!pair) {
            entry("ERSPAN_AddAib", "key=" + keyText(keyOf(*cfg)) + " addFlag=1",
                  [&] { return ERSPAN_AddAib(&*cfg, 1); });
        }
        // A port with its record but no pair runs ERSPAN_AddAib alone and is still programmed
        // again. A port that had both is left as it is.
        if (!record || !pair) {
            main.observe().requestProgramming(*cfg, "switchover");
        }
    }
}

void MirrorCore::postDigests()
{
    Board& main = chassis_.mainBoard();
    // With the main board alone there is nobody to compare with.
    if (chassis_.boards().size() < 2) {
        return;
    }
    SyncMessage digest;
    digest.from = main.name();
    digest.tableId = kSyncDigest;
    // The number and the hash are taken together, so the hash describes the tables as of that
    // number.
    put(digest.data, Digest{chassis_.bus().lastSenderSeq(main.name()), tablesDigest(main)});
    chassis_.bus().post(std::move(digest));
}

// A board behind the main board, or whose tables or AIBs differ from what
// the main board's digest says, asks for a resync.
void MirrorCore::checkDigest(Board& to, const SyncMessage& message)
{
    Board& main = chassis_.mainBoard();
    Digest digest;
    size_t at = 0;
    if (&to == &main || message.from != main.name() || !get(message.data, at, digest)) {
        return;
    }
    const SyncState& st = to.sync();
    // Waiting for a resync also counts as behind, so a snapshot lost on its way is asked for again
    // at the next digest.
    const bool behind =
        st.status != SyncStatus::InSync || st.source != main.name() || st.applied < digest.asOf;
    // The cheap test comes first, and a board that is behind is not hashed. The AIB check is
    // separate because the digest covers the tables but not the holds and bindings.
    if (!behind && tablesDigest(to) == digest.hash && aibsInPlace(to)) {
        return;
    }
    if (chassis_.journal().recording()) {
        const ScopedBoard selected(chassis_, to.name());
        core("core.digestDiffers",
             "seq=" + std::to_string(digest.asOf) + " applied=" + std::to_string(st.applied));
    }
    requestResync(to.name());
}

void MirrorCore::reconcileAll()
{
    if (!reconcilePorts_) {
        return;
    }
    // A port the library takes down and puts back by itself (a refresh whose
    // write failed is retried at the next tick) is left to it for one tick.
    std::set<std::pair<std::string, uint32_t>> parted;
    for (Board* b : chassis_.boards()) {
        for (uint32_t obIndex : configured(*b)) {
            const std::optional<PortObserveCfg> cfg = b->db().configs().get(key(0, obIndex));
            if (!cfg || !portParts(*b, obIndex)) {
                continue;
            }
            // A port is noted in one call and requested in the next, and a request does not note
            // it again. One that stays parted over four calls is noted at 1, requested at 2, noted
            // at 3 and requested at 4.
            if (partedAtLastTick_.count({b->name(), obIndex}) != 0) {
                b->observe().requestProgramming(*cfg, "reconcile");
            } else {
                parted.emplace(b->name(), obIndex);
            }
        }
    }
    // Replaced as a whole, so a port that came right in between drops out and starts from the
    // beginning if it parts again.
    partedAtLastTick_ = std::move(parted);
}

}  // namespace sim
