// SPDX-License-Identifier: Apache-2.0
// Why a resolution went where it went, read from the journal: the calls the
// library made for an observe index on a board and the answers it got, kept
// as they pass (the last resolution of each observe index on each board) and
// told as lines. Each call is read in the journal's order through its
// service's row (explainer.cpp): what each answer means for the candidate next
// hop that asked it. So a verdict is what the journal shows, not what this
// file expects the library to do; a next hop whose calls tell no verdict is
// named as such. erspan-sim's explain and erspan-agent's --explain tell the
// same lines.
#ifndef ERSPAN_SIM_TOOL_EXPLAINER_H
#define ERSPAN_SIM_TOOL_EXPLAINER_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "erspan_records.h"
#include "fields.h"
#include "sim/journal.h"

namespace erspan_sim {

// One next hop as a route look-up handed it over.
struct Hop {
    uint32_t valid = 0;
    std::string ip{};
    bool noAddress = true;
    uint32_t ifIndex = 0;
    uint32_t kind = 0;
};

bool isRouteLookup(const sim::Call& c);
// A service that answers yes (non-zero) or no (0), not a result code.
bool isPredicate(const sim::Call& c);
// A service whose answer is a result code (every service the table does not
// say otherwise of), not a count, a yes/no or a value.
bool answersCode(const sim::Call& c);
// A call's answer as --trace tells it: "yes"/"no", "N next hops" or the code.
std::string answerWord(const sim::Call& c);
std::vector<Hop> hopsOf(const sim::Call& lookup, uint32_t count);

// How a board's mirror-ARP record came to be what it is: the last write or
// delete of it that the journal showed.
struct RecordOrigin {
    enum class By {
        Own,     // the board's own library resolved it (or deleted it)
        Sync,    // a peer's table-sync 2 or 4 wrote it, table-sync 3 deleted it
        Replay,  // the main board's tables replayed to the board at its restart
    };
    By by = By::Own;
    bool deleted = false;
    uint32_t tableId = 0;  // Sync: the message's id
    std::string from{};    // Sync: the board that sent it; Replay: the board replayed from
    std::string step{};    // the step it was written in
    std::string sentIn{};  // Sync: the step the message was sent in (a delay keeps it apart)
};

class Explainer {
public:
    // The route a board's table matches for a route look-up call, asked while
    // the call is taken in (empty: none); without it the lines name no route.
    using PrefixOf = std::function<std::string(const sim::Call& lookup)>;
    explicit Explainer(PrefixOf prefixOf = nullptr) : prefixOf_(std::move(prefixOf)) {}
    // Interfaces named as the caller names them (a kernel's "sw0"); without
    // it, by their index.
    using NameOf = std::function<std::string(uint32_t ifIndex)>;
    void setInterfaceNames(NameOf nameOf) { nameOf_ = std::move(nameOf); }

    // Every call, in the journal's order.
    void take(const sim::Call& call);
    // The calls taken from now on belong to this step (e.g. "line 23"); empty: none named.
    void step(std::string label) { step_ = std::move(label); }
    // The current step ran calls that were not recorded (a tick's earlier
    // cycles): every record's origin known so far may be older than its
    // last write.
    void unrecorded();
    // The step whose unrecorded calls may have written the record since its
    // known origin; null: none did.
    const std::string* unrecordedSince(const std::string& board, uint32_t obIndex) const;
    // The last write or delete of the board's record of the observe index; null: none seen.
    const RecordOrigin* recordOrigin(const std::string& board, uint32_t obIndex) const;
    // The step of the board's last resolution of the observe index; null: none seen.
    const std::string* resolutionStep(const std::string& board, uint32_t obIndex) const;
    // The last resolution of the observe index on the board, its
    // configuration as the board holds it now.
    std::vector<std::string> lines(const std::string& board, uint32_t obIndex,
                                   const PortObserveCfg& cfg) const;
    // The same as rows of fields (--json): "next-hop" (index, via, dev,
    // verdict), "decision" and "refresh" (text); none without a resolution.
    std::vector<std::pair<std::string, Values>> rows(const std::string& board, uint32_t obIndex,
                                                     const PortObserveCfg& cfg) const;

private:
    struct Resolution {
        std::string step{};    // the step it ran in
        std::string entry{};   // the entry point it ran in
        std::string prefix{};  // the route the board's table matched then
        std::vector<sim::Call> calls{};
        // The mirror core's programming of the port after it (a re-add): its result.
        std::optional<uint64_t> programmed{};
    };
    // Per board, which record the library is at.
    struct Capture {
        std::optional<uint32_t> ob{};
        std::string entry{};
        bool open = false;
        bool restarting = false;  // since core.restart: the replay of the main board's tables
    };
    // A table-sync 2 or 4 as it was sent: a board that writes its record is matched to it.
    struct Sent {
        uint32_t tableId = 0;
        std::string from{};
        std::string step{};
        sim::Bytes data{};
    };
    void takeRecordChange(const sim::Call& call, const Capture& state);
    // rows, when given: each next hop's verdict, the decision and the refresh as fields.
    std::vector<std::string> linesOf(
        const Resolution& r, const PortObserveCfg& cfg,
        std::vector<std::pair<std::string, Values>>* rows = nullptr) const;
    std::string ifName(uint32_t ifIndex) const;

    PrefixOf prefixOf_;
    NameOf nameOf_;
    std::string step_{};
    std::map<std::string, Capture> captures_;
    std::map<uint32_t, std::vector<Sent>> sent_;  // by observe index, the latest few
    std::map<std::pair<std::string, uint32_t>, RecordOrigin> origins_;
    std::set<std::pair<std::string, uint32_t>> stale_;  // origins older than unrecorded calls
    std::string unrecordedIn_{};
    std::map<std::pair<std::string, uint32_t>, Resolution> resolutions_;
};

}  // namespace erspan_sim

#endif
