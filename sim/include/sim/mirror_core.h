// SPDX-License-Identifier: Apache-2.0
// The mirror core: the caller's side of the library's contract.
//
// It calls the library's entry points on behalf of a board (that board made
// current), and after each one returns it pumps: every table-sync message on
// the bus is applied on every other board by that board's mirror core
//   2, 4  -> ERSPAN_WriteMirrorArp with the announced record
//   3     -> the record of the announced key deleted from the database
//   5, 6  -> ERSPAN_AddAibRes / ERSPAN_DelAibRes
//   21    -> the head recorded as the encapsulation head of the observe
//            index, on the sending board too (every board's hardware uses it)
// then neighbours answering a miss are learnt and the observe ports the
// library (re-)added are programmed from ERSPAN_GetRouteInfo. Nothing of
// this happens inside a library call. Bus faults (sim/bus_faults.h) decide
// per receiving board whether a message is applied, twice, later or after
// the next one.
//
// The transport is sound against them (sim/sync_state.h): only the main
// board's messages are taken, each once and in its sender's order; the SMB
// and CMB boards take them first, and the other boards only once every
// standby has, so a line card never holds a pair that the board taking over
// would not know. A gap, a failed apply, a restart, a switchover or a
// digest that differs (sent every digestPeriod() ticks of the main board)
// makes a board ask for a resync: the main board's records, pairs and heads
// in use, after which the board holds exactly those. At the end of every
// tick each board re-programs the observe ports whose programming parts
// from its record and pair.
#ifndef ERSPAN_SIM_MIRROR_CORE_H
#define ERSPAN_SIM_MIRROR_CORE_H

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "erspan_records.h"
#include "sim/mirror_db.h"
#include "sim/sync_state.h"

namespace sim {

class Board;
class Chassis;
struct SyncMessage;
struct PendingProgram;

// Pre-fill of every RouteInfo the mirror core hands to the library, so that
// bytes the library must leave alone are recognisable.
inline constexpr uint8_t kRouteInfoFill = 0xA5;
// Mirror id given to a configured observe index that has none: 0x100 + obIndex.
inline constexpr uint32_t kMirrorIdBase = 0x100;

struct PortResult {
    uint32_t addArp = 0;
    uint32_t addAib = 0;
};

struct RemoveResult {
    uint32_t delArp = 0;
    uint32_t delAib = 0;
};

struct RouteInfoAnswer {
    uint32_t result = 0;
    RouteInfo info{};
};

// True when the board's observe port of obIndex no longer matches its tables:
// programmed though its record is unresolved or its pair missing, or not
// programmed though both are there, or programmed with another out
// interface, VSI or aib2 than they name.
bool portParts(const Board& board, uint32_t obIndex);

// Makes a board current for a scope; the previous one is current again after.
class ScopedBoard {
public:
    ScopedBoard(Chassis& chassis, std::string_view board);
    ~ScopedBoard();
    ScopedBoard(const ScopedBoard&) = delete;
    ScopedBoard& operator=(const ScopedBoard&) = delete;

private:
    Chassis& chassis_;
    Board* previous_;
};

class MirrorCore {
public:
    explicit MirrorCore(Chassis& chassis) : chassis_(chassis) {}

    // On the main board: stores cfg in the database of every board, under
    // (vrId, obIndex) and (0, obIndex); gives the observe index a mirror id on
    // boards where it has none; calls ERSPAN_AddArp(&cfg), then
    // ERSPAN_AddAib(&cfg, 1); then programs the observe port on every board.
    PortResult addObservePort(const PortObserveCfg& cfg);
    // Removes the stored port of cfg's key (if any), then adds cfg.
    PortResult changeObservePort(const PortObserveCfg& cfg);
    // On the main board: ERSPAN_DelArp and ERSPAN_DelAib with copies of the
    // stored configuration, then the configuration removed from every board and
    // the port unprogrammed. Without a stored configuration: 0x1001 twice, no call.
    RemoveResult removeObservePort(const MirrorKey& key);

    // ERSPAN_ProcTimerEvent on the board, then its queue drained: each message
    // of type 12 handed to ERSPAN_ProcTimerMsg. Returns how many were handed.
    uint32_t tick(std::string_view board);
    uint32_t drainQueue(std::string_view board);
    // The timers of several boards firing in the same instant: every board's
    // timer event, then every board's queue drained, and only then the pump,
    // so each board refreshes from what it held before the tick and none sees
    // a peer's table-sync 4 of this tick first. Returns the messages handed.
    uint32_t tickTogether(const std::vector<std::string>& boards);

    // ERSPAN_GetRouteInfo on the board, into a RouteInfo filled with 0xA5.
    RouteInfoAnswer routeInfo(std::string_view board, const PortObserveCfg& cfg);

    // Any entry point as the board: selects it, journals the entry, calls f,
    // pumps. Returns what f returns.
    //   core.callAs("lpu1", "ERSPAN_AddAibRes", [&] { return ERSPAN_AddAibRes(&res); });
    template <class F>
    auto callAs(std::string_view board, std::string_view entry, F&& f)
    {
        return callAs(board, entry, std::string(), std::forward<F>(f));
    }
    // The same with the arguments' text for the journal.
    template <class F>
    auto callAs(std::string_view board, std::string_view entry, std::string args, F&& f);

    // Delivers the bus, learns, programs, until nothing is left to do.
    void pump();

    // On by default: once a refreshed record (table-sync 4) is written, a
    // board whose observe port no longer matches it programs the port again
    // ("sync 4"), so a port follows the records the main board announces. Off:
    // the record goes into the database only, and the port follows at the end
    // of the tick.
    void setReprogramOnRefreshSync(bool on) { reprogramOnRefreshSync_ = on; }
    bool reprogramOnRefreshSync() const { return reprogramOnRefreshSync_; }

    // A line card restarts: its power cycles (sim::Board::powerCycle), the
    // chassis database gives it the configurations, and it resyncs from the
    // main board (each record written with ERSPAN_WriteMirrorArp, each pair
    // handed to ERSPAN_AddAibRes, the heads in use recorded, the ports
    // programmed: "restart"). Messages held back for the board are lost.
    // Throws std::invalid_argument for the main board.
    void restart(std::string_view board);

    // On by default: at the end of every tick each board programs again the
    // observe ports that part from its record and pair (sim::portParts) since
    // the end of the tick before, so a port that a refresh whose write failed
    // took down comes back even when nothing changes any more. Off: a port
    // follows only the library's own re-adds.
    void setReconcilePorts(bool on) { reconcilePorts_ = on; }
    bool reconcilePorts() const { return reconcilePorts_; }

    // A board that has just become the main board puts its tables in line
    // with the configurations (which every board holds): records and pairs of
    // no configured port go (their AIBs freed), and a configured port without
    // a record or pair gets them from ERSPAN_AddArp / ERSPAN_AddAib, as when
    // it was added. What it missed as a standby thus neither lingers nor is lost.
    void takeOver(Board& main);

    // The board asks the main board for a resync (served in the pump; a board
    // that is no SMB or CMB waits until every standby is in sync).
    void requestResync(std::string_view board, std::string origin = "resync");
    // Every `ticks` chassis ticks in which the main board ticks it sends each
    // board a digest of its tables (0: never). 1 by default.
    void setDigestPeriod(uint32_t ticks) { digestPeriod_ = ticks; }
    uint32_t digestPeriod() const { return digestPeriod_; }

private:
    size_t beginEntry(std::string_view entry, std::string args);
    void endEntry(size_t index, uint32_t result);
    template <class F>
    auto entry(std::string_view name, std::string args, F&& f);

    bool deliverBus();
    void deliver(const SyncMessage& message);
    void deliverToOthers(const SyncMessage& message);
    void deliverTo(Board& to, const SyncMessage& message);
    void receive(Board& to, const SyncMessage& message);
    void take(Board& to, const SyncMessage& message);
    bool accept(Board& to, const SyncMessage& message);
    uint32_t apply(Board& to, const SyncMessage& message);
    void endTick(bool mainTicked);

    // Table sync (table_sync.cpp).
    static bool isStandby(const Board& board);
    bool standbysHave(uint64_t senderSeq);
    bool releaseParked();
    bool serveResyncs();
    void applyResync(Board& to, const SyncMessage& message);
    void checkDigest(Board& to, const SyncMessage& message);
    void postDigests();
    void leaveSync(Board& board, SyncStatus status);
    void reconcileAll();
    bool learnAll();
    bool programAll();
    void program(Board& board, const PendingProgram& request);
    void core(std::string_view name, std::string args);

    Chassis& chassis_;
    bool pumping_ = false;
    bool reprogramOnRefreshSync_ = true;
    bool reconcilePorts_ = true;
    uint32_t digestPeriod_ = 1;
    uint64_t mainTicks_ = 0;
    std::vector<SyncMessage> parked_;  // the main board's, waiting for the standbys
    std::vector<std::pair<std::string, std::string>> resyncWanted_;  // board, origin
    std::vector<std::pair<std::string, std::string>> resyncServed_;
    std::set<std::pair<std::string, uint32_t>> partedAtLastTick_;  // board, observe index
};

template <class F>
auto MirrorCore::entry(std::string_view name, std::string args, F&& f)
{
    const size_t index = beginEntry(name, std::move(args));
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        f();
        endEntry(index, 0);
    } else {
        auto result = f();
        endEntry(index, static_cast<uint32_t>(result));
        return result;
    }
}

template <class F>
auto MirrorCore::callAs(std::string_view board, std::string_view name, std::string args, F&& f)
{
    const ScopedBoard selected(chassis_, board);
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        entry(name, std::move(args), f);
        pump();
    } else {
        auto result = entry(name, std::move(args), f);
        pump();
        return result;
    }
}

}  // namespace sim

#endif
