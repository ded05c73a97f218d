// SPDX-License-Identifier: Apache-2.0
// What a run leaves behind that others see: every board's stored records, its
// AIBs allocated and held and its bindings, the queue, and the table-sync
// messages posted. And the replay that gives the effects of the first calls
// of a run: those calls made again, as recorded, against a fresh switch.
#ifndef ERSPAN_TESTS_SWEEP_EFFECTS_H
#define ERSPAN_TESTS_SWEEP_EFFECTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "erspan_test.h"
#include "mirr_core.h"
#include "mirr_db.h"
#include "mirr_l3.h"
#include "sim/sim.h"

namespace sweep {

using Bytes = std::vector<uint8_t>;
using AibSlot = std::tuple<uint32_t, uint32_t, uint64_t>;  // (kind, id, version)

struct BoardEffects {
    std::map<uint64_t, Bytes> arps;  // by packed key
    std::map<uint64_t, Bytes> aibs;
    std::set<AibSlot> allocated;
    std::set<AibSlot> held;
    std::map<uint32_t, Bytes> bound;  // by observe index
    std::vector<Bytes> queued;
    bool operator==(const BoardEffects&) const = default;
};

struct Sync {
    std::string from;
    uint32_t tableId = 0;
    Bytes data;
    bool operator==(const Sync&) const = default;
};

struct Effects {
    std::map<std::string, BoardEffects> boards;
    std::vector<Sync> syncs;  // posted since the run began
    bool operator==(const Effects&) const = default;
};

inline uint64_t Packed(uint32_t vrId, uint32_t obIndex)
{
    return (uint64_t{vrId} << 32) | obIndex;
}

inline std::set<AibSlot> Slots(const std::vector<sim::AibRecord>& records)
{
    std::set<AibSlot> out;
    for (const sim::AibRecord& r : records) {
        out.insert({r.kind, r.id, r.version});
    }
    return out;
}

// The effects of everything so far; syncs from the bus's place syncMark on.
inline Effects Snapshot(size_t syncMark)
{
    Effects e;
    sim::Chassis& c = sim::chassis();
    for (sim::Board* b : c.boards()) {
        BoardEffects& mine = e.boards[b->name()];
        for (const MirrorArp& rec : b->db().mirrorArps().rows()) {
            mine.arps[Packed(rec.vrId, rec.obIndex)] = erspan_test::BytesOf(rec);
        }
        for (const AibRes& res : b->db().aibRes().rows()) {
            mine.aibs[Packed(res.vrId, res.obIndex)] = erspan_test::BytesOf(res);
        }
        mine.allocated = Slots(b->aib().allocated());
        mine.held = Slots(b->aib().held());
        for (const auto& [ob, pair] : b->aib().bindings()) {
            mine.bound[ob] = erspan_test::BytesOf(pair);
        }
        sim::MsgQueue copy = b->queue();
        while (const std::optional<Bytes> msg = copy.pop()) {
            mine.queued.push_back(*msg);
        }
    }
    const std::vector<sim::SyncMessage>& posted = c.bus().posted();
    for (size_t i = syncMark; i < posted.size(); ++i) {
        e.syncs.push_back({posted[i].from, posted[i].tableId, posted[i].data});
    }
    return e;
}

// ---- replay ----

// How a recorded call that changes something is made again. Calls that only
// read or ask change nothing and are not replayed.
inline const std::map<std::string, std::function<void(const sim::Call&)>>& Replays()
{
    using C = const sim::Call&;
    static const std::map<std::string, std::function<void(C)>> replays = {
        {"MIRR_DB_WriteMirrMirrorArp",
         [](C c) {
             const MirrorArp rec = c.inAs<MirrorArp>();
             (void)MIRR_DB_WriteMirrMirrorArp(&rec);
         }},
        {"MIRR_DB_DelMirrMirrorArp",
         [](C c) {
             const MirrorKey key = c.inAs<MirrorKey>();
             (void)MIRR_DB_DelMirrMirrorArp(&key);
         }},
        {"MIRR_DB_WriteMirrAibRes",
         [](C c) {
             const AibRes res = c.inAs<AibRes>();
             (void)MIRR_DB_WriteMirrAibRes(&res);
         }},
        {"MIRR_DB_DelMirrAibRes",
         [](C c) {
             const MirrorKey key = c.inAs<MirrorKey>();
             (void)MIRR_DB_DelMirrAibRes(&key);
         }},
        {"MIRR_DBTblMsgSync",
         [](C c) {
             const Bytes& data = c.in.at(0);
             (void)MIRR_DBTblMsgSync(static_cast<uint32_t>(c.values.at(0)), data.data(),
                                     static_cast<uint32_t>(data.size()));
         }},
        // Requests: app, kind, p1..p4, then the owner key's value.
        {"MIRR_L3_AllocAib",
         [](C c) {
             const AibRequest request = c.inAs<AibRequest>(0);
             AibHandle handle = c.inAs<AibHandle>(1);
             const auto owner = static_cast<uint32_t>(c.values.at(6));
             const AibKey key{&owner, sizeof owner};
             (void)MIRR_L3_AllocAib(static_cast<uint32_t>(c.values.at(0)), &request, &key, &handle);
         }},
        {"MIRR_L3_FreeAib",
         [](C c) {
             const AibRequest request = c.inAs<AibRequest>(0);
             const AibHandle handle = c.inAs<AibHandle>(1);
             (void)MIRR_L3_FreeAib(static_cast<uint32_t>(c.values.at(0)), &request, &handle);
         }},
        {"MIRR_L3_HoldAib",
         [](C c) {
             const AibRequest request = c.inAs<AibRequest>(0);
             const AibHandle handle = c.inAs<AibHandle>(1);
             const auto owner = static_cast<uint32_t>(c.values.at(6));
             const AibKey key{&owner, sizeof owner};
             (void)MIRR_L3_HoldAib(static_cast<uint32_t>(c.values.at(0)), &key, &request, &handle);
         }},
        {"MIRR_INTF_SetMirrAib",
         [](C c) {
             const AibPair pair = c.inAs<AibPair>();
             (void)MIRR_INTF_SetMirrAib(static_cast<uint32_t>(c.values.at(0)),
                                        static_cast<uint32_t>(c.values.at(1)), &pair);
         }},
        {"MIRR_QueueMsgSend",
         [](C c) {
             const Bytes& msg = c.in.at(0);
             (void)MIRR_QueueMsgSend(msg.data(), static_cast<uint32_t>(msg.size()));
         }},
    };
    return replays;
}

// Makes again, on the current board, every call of calls that changed
// something and succeeded, but the one at index skip.
inline void Replay(const std::vector<sim::Call>& calls, size_t skip = SIZE_MAX)
{
    for (size_t i = 0; i < calls.size(); ++i) {
        const sim::Call& call = calls[i];
        const auto replay = Replays().find(call.name);
        if (i != skip && replay != Replays().end() && call.result == 0 && !call.faulted) {
            replay->second(call);
        }
    }
}

// ---- comparing ----

inline std::string Hex(const Bytes& bytes)
{
    std::ostringstream text;
    text << std::hex;
    for (const uint8_t b : bytes) {
        text << (b < 16 ? "0" : "") << static_cast<unsigned>(b);
    }
    return text.str();
}

inline std::string KeyText(uint64_t packed)
{
    return "(" + std::to_string(packed >> 32) + "," + std::to_string(packed & 0xFFFFFFFFu) + ")";
}

template <class Key>
void ExpectSameTable(const std::map<Key, Bytes>& got, const std::map<Key, Bytes>& want,
                     const std::string& what, std::string (*keyText)(Key))
{
    std::set<Key> keys;
    for (const auto& [k, v] : want) {
        keys.insert(k);
    }
    for (const auto& [k, v] : got) {
        keys.insert(k);
    }
    for (const Key& k : keys) {
        const auto g = got.find(k);
        const auto w = want.find(k);
        const std::string where = what + " " + keyText(k);
        if (g == got.end() || w == want.end()) {
            EXPECT_EQ(g != got.end(), w != want.end())
                << where << (w != want.end() ? " should be stored" : " should not be stored");
            continue;
        }
        EXPECT_EQ(Hex(g->second), Hex(w->second)) << where;
    }
}

inline std::string ObText(uint32_t ob)
{
    return std::to_string(ob);
}

// got == want, told item by item.
inline void ExpectSameEffects(const Effects& got, const Effects& want)
{
    for (const auto& [board, mine] : want.boards) {
        const auto found = got.boards.find(board);
        if (found == got.boards.end()) {
            ADD_FAILURE() << "no board " << board;
            continue;
        }
        const BoardEffects& g = found->second;
        ExpectSameTable(g.arps, mine.arps, "mirror-ARP record on " + board + " key", KeyText);
        ExpectSameTable(g.aibs, mine.aibs, "AIB record on " + board + " key", KeyText);
        EXPECT_EQ(g.allocated, mine.allocated) << "AIBs allocated on " << board;
        EXPECT_EQ(g.held, mine.held) << "AIBs held on " << board;
        ExpectSameTable(g.bound, mine.bound, "binding on " + board + " of observe index", ObText);
        EXPECT_EQ(g.queued, mine.queued) << "messages queued on " << board;
    }
    EXPECT_EQ(got.syncs, want.syncs) << "table-sync messages posted";
}

// Whether every item of got holds its value before the run or after the
// clean run: the effects of a run that took another path may only leave
// out or keep what the clean run did, never make anything of their own.
template <class Map>
void ExpectEachFrom(const Map& got, const Map& before, const Map& clean, const std::string& what,
                    bool newAllowed, const std::set<typename Map::key_type>& exempt = {})
{
    std::set<typename Map::key_type> keys;
    for (const Map* m : {&got, &before, &clean}) {
        for (const auto& [k, v] : *m) {
            keys.insert(k);
        }
    }
    for (const auto& k : keys) {
        if (exempt.count(k) != 0) {
            continue;
        }
        const auto value = [&k](const Map& m) {
            const auto found = m.find(k);
            return found == m.end() ? std::optional<Bytes>{} : std::optional<Bytes>(found->second);
        };
        const std::optional<Bytes> g = value(got);
        if (newAllowed && !value(before) && !value(clean)) {
            continue;
        }
        EXPECT_TRUE(g == value(before) || g == value(clean))
            << what << " " << KeyText(static_cast<uint64_t>(k))
            << " holds neither its value before the call nor the clean run's";
    }
}

template <class T>
void ExpectSetFrom(const std::set<T>& got, const std::set<T>& before, const std::set<T>& clean,
                   const std::string& what, bool newAllowed)
{
    for (const T& item : got) {
        EXPECT_TRUE(newAllowed || before.count(item) != 0 || clean.count(item) != 0)
            << what << ": one the clean run does not leave and that was not there before";
    }
    for (const T& item : before) {
        EXPECT_TRUE(got.count(item) != 0 || clean.count(item) == 0)
            << what << ": one gone that the clean run keeps";
    }
}

// got's syncs are some of clean's, in clean's order.
inline bool SubsequenceOf(const std::vector<Sync>& got, const std::vector<Sync>& clean)
{
    size_t j = 0;
    for (const Sync& s : got) {
        while (j < clean.size() && !(clean[j] == s)) {
            ++j;
        }
        if (j == clean.size()) {
            return false;
        }
        ++j;
    }
    return true;
}

// A board told yes where the clean run heard no takes the part of another
// role: newAllowed lets it make items of its own. syncsApart: a table-sync
// that the caller checks by itself.
inline void ExpectEffectsFrom(const Effects& got, const Effects& before, const Effects& clean,
                              bool newAllowed, const std::set<uint64_t>& exemptMainArps,
                              uint32_t syncsApart)
{
    for (const auto& [board, g] : got.boards) {
        const BoardEffects& b = before.boards.at(board);
        const BoardEffects& c = clean.boards.at(board);
        const bool main = board == sim::kMainBoard;
        ExpectEachFrom(g.arps, b.arps, c.arps, "mirror-ARP record on " + board + " key", newAllowed,
                       main ? exemptMainArps : std::set<uint64_t>{});
        ExpectEachFrom(g.aibs, b.aibs, c.aibs, "AIB record on " + board + " key", newAllowed);
        ExpectSetFrom(g.allocated, b.allocated, c.allocated, "AIB allocated on " + board,
                      newAllowed);
        ExpectSetFrom(g.held, b.held, c.held, "AIB held on " + board, newAllowed);
        ExpectEachFrom(g.bound, b.bound, c.bound, "binding on " + board + " of observe index",
                       newAllowed);
        EXPECT_TRUE(g.queued == b.queued || g.queued == c.queued) << "messages queued on " << board;
    }
    const auto without = [syncsApart](const std::vector<Sync>& syncs) {
        std::vector<Sync> out;
        for (const Sync& sync : syncs) {
            if (sync.tableId != syncsApart) {
                out.push_back(sync);
            }
        }
        return out;
    };
    EXPECT_TRUE(newAllowed || SubsequenceOf(without(got.syncs), without(clean.syncs)))
        << "a table-sync message posted that the clean run does not post";
}

}  // namespace sweep

#endif
