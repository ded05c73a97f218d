// SPDX-License-Identifier: Apache-2.0
// What explain and expect explain read of a board's observe index: where
// its record came from, a port that disagrees with it, and the last
// resolution as the explainer (explainer.h, shared with erspan-agent) tells
// it; and each call's answer as --trace prints it.
#include <cstring>
#include <stdexcept>

#include "runner.h"

namespace erspan_sim {
// The route the board's simulated table matches for a route look-up.
std::string Runner::prefixOf(const sim::Call& call)
{
    // The answer is empty when the board is unknown, the key's vr and vrf have no table, or no
    // route matches. The call's name picks the key layout: MIRR_L3_GetAllNhpItem is read as IPv4
    // and any other name as IPv6, so only route look-ups may be passed in.
    sim::Board* board = chassis().findBoard(call.board);
    if (board != nullptr && call.name == "MIRR_L3_GetAllNhpItem") {
        try {
            const RouteKey key = call.inAs<RouteKey>();
            const auto fib = board->l3().fib4s().find(sim::Vrf{key.vrId, key.vrfIndex});
            const sim::Route4* route =
                fib == board->l3().fib4s().end() ? nullptr : fib->second.lookup(key.dipV4);
            if (route != nullptr) {
                return sim::formatIpv4(route->prefix.addr) + "/" + num(route->prefix.length);
            }
        } catch (const std::out_of_range&) {
        }
    } else if (board != nullptr) {
        try {
            const RouteKeyV6 key = call.inAs<RouteKeyV6>();
            sim::Ipv6Key addr{};
            // The look-up takes the address as an Ipv6Key, so the key's bytes are copied into one;
            // the count is the size of the key's field, which Ipv6Key must be able to hold.
            std::memcpy(addr.data(), key.dipV6, sizeof key.dipV6);
            const auto fib = board->l3().fib6s().find(sim::Vrf{key.vrId, key.vrfIndex});
            const sim::Route6* route =
                fib == board->l3().fib6s().end() ? nullptr : fib->second.lookup(addr);
            if (route != nullptr) {
                return sim::formatIpv6Key(route->prefix.addr.data()) + "/" +
                       num(route->prefix.length);
            }
        } catch (const std::out_of_range&) {
        }
    }
    return {};
}

namespace {

// "line 23" -> "23": a step as --json numbers it.
std::string stepLine(const std::string& step)
{
    // rfind with position 0 matches only at the very start, so a step that merely contains "line "
    // further on, or has no such prefix, comes back unchanged.
    return step.rfind("line ", 0) == 0 ? step.substr(5) : step;
}

}  // namespace

// Builds the structured counterpart of explanation(): the record row first, then a port that
// differs, then the resolution and the explainer's own rows. A fact that is not known leaves its
// value or row out instead of giving an empty one.
Printer::Rows Runner::explanationRows(const sim::Board& board, uint32_t obIndex)
{
    Printer::Rows rows;
    Values record = {
        {"ob", num(obIndex)}, {"board", board.name()}, {"state", recordText(board, obIndex)}};
    if (const RecordOrigin* origin = explainer_.recordOrigin(board.name(), obIndex)) {
        // The enumerator's number is the index here, so these names must stay in the order of
        // RecordOrigin::By, and a new enumerator needs its name added or the look-up reads past
        // the end.
        static constexpr const char* kBy[] = {"own", "table-sync", "replay"};
        record.emplace_back("by", kBy[static_cast<int>(origin->by)]);
        // Table id 0 means that no table-sync is tied to the record, so the value is left out.
        if (origin->tableId != 0) {
            record.emplace_back("table-sync", num(origin->tableId));
        }
        if (!origin->from.empty()) {
            record.emplace_back("from", origin->from);
        }
        if (!origin->step.empty()) {
            record.emplace_back("written-at", stepLine(origin->step));
        }
        if (!origin->sentIn.empty()) {
            record.emplace_back("sent-at", stepLine(origin->sentIn));
        }
        record.emplace_back("deleted", origin->deleted ? "yes" : "no");
    }
    rows.emplace_back("record", std::move(record));
    if (const std::string port = portAgainstRecord(board, obIndex); !port.empty()) {
        rows.emplace_back("port-against-record", Values{{"differs", port}});
    }
    // A null step means this board has not resolved the index, and then the explainer is not asked
    // for rows. A step that is present but empty still counts as a resolution.
    if (const std::string* step = explainer_.resolutionStep(board.name(), obIndex)) {
        rows.emplace_back("resolution", Values{{"line", stepLine(*step)}});
        PortObserveCfg cfg{};
        // The scan does not stop at a match, so the last row with this index wins; without a match
        // cfg stays zeroed and is handed to the explainer like that.
        for (const PortObserveCfg& c : board.db().configs().rows()) {
            cfg = c.obIndex == obIndex ? c : cfg;
        }
        for (auto& row : explainer_.rows(board.name(), obIndex, cfg)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

namespace {

// Where the board's record came from, as the journal showed it.
std::string originText(const RecordOrigin* origin, bool held)
{
    // Without an origin there are two cases: a record is held that no recorded call explains, or
    // nothing is held and there is nothing to add.
    if (origin == nullptr) {
        return held ? ", written where this run recorded no calls (a tick's earlier cycles)" : "";
    }
    const std::string at = origin->step.empty() ? "" : " (" + origin->step + ")";
    // Deletion is told first and returns, so the switch below words only records that were
    // written.
    if (origin->deleted) {
        return origin->by == RecordOrigin::By::Own ? ", deleted by this board's own library" + at
                                                   : ", deleted by a table-sync 3" + at;
    }
    switch (origin->by) {
        case RecordOrigin::By::Own:
            return ", written by this board's own resolution" + at;
        case RecordOrigin::By::Replay:
            return ", written by the replay of the main board's tables at this board's restart" +
                   at;
        case RecordOrigin::By::Sync:
            if (origin->from.empty()) {
                return ", written by a table-sync from a peer" + at;
            }
            return ", written by table-sync " + num(origin->tableId) + " from " + origin->from +
                   (origin->sentIn.empty() || origin->sentIn == origin->step
                        ? at
                        : " (sent at " + origin->sentIn + ", delivered at " + origin->step + ")");
    }
    return {};
}

}  // namespace

// Gives the lines in reading order: the record with its origin, a port that disagrees, then the
// last resolution under a heading. The configuration is searched as in explanationRows, so text
// and rows explain the same one.
std::vector<std::string> Runner::explanation(const sim::Board& board, uint32_t obIndex)
{
    PortObserveCfg cfg{};
    for (const PortObserveCfg& c : board.db().configs().rows()) {
        cfg = c.obIndex == obIndex ? c : cfg;
    }
    const std::string record = recordText(board, obIndex);
    const RecordOrigin* origin = explainer_.recordOrigin(board.name(), obIndex);
    // Whether a record is held is read from the text itself, so this comparison depends on
    // recordText answering exactly "none" for an empty place.
    std::string said = "record: " + record + originText(origin, record != "none");
    // A gap in the recording means a later write may have gone unseen, so the origin just told is
    // qualified, not replaced.
    if (const std::string* gap = explainer_.unrecordedSince(board.name(), obIndex)) {
        said += ", or later in the unrecorded cycles of the tick at " + *gap;
    }
    std::vector<std::string> out = {said};
    if (const std::string port = portAgainstRecord(board, obIndex); !port.empty()) {
        out.push_back("port: " + port);
    }
    const std::string* resolved = explainer_.resolutionStep(board.name(), obIndex);
    if (resolved == nullptr) {
        out.push_back("no resolution of it on this board yet");
        return out;
    }
    // The board's own resolution may be older than a record that came by sync or replay, so the
    // heading must not credit it with that record. An unknown origin gets the plain heading.
    const bool fromElsewhere = origin != nullptr && origin->by != RecordOrigin::By::Own;
    out.push_back(std::string(fromElsewhere ? "its own last resolution, not what wrote the record"
                                            : "its last resolution") +
                  (resolved->empty() ? "" : " (" + *resolved + ")") + ":");
    for (std::string& line : explainer_.lines(board.name(), obIndex, cfg)) {
        out.push_back(std::move(line));
    }
    return out;
}

std::string Runner::answerText(const sim::Call& c)
{
    // Only service calls that returned an output buffer have an answer to tell; the others give an
    // empty text.
    if (c.kind != sim::CallKind::Service || c.out.empty()) {
        return {};
    }
    const sim::Bytes& bytes = c.out[0];
    // The argument only fixes the record type. The size must match exactly before the bytes are
    // copied, and on a mismatch the chosen branch yields nothing and control falls to the empty
    // return at the end, without trying the later branches.
    const auto as = [&](auto record) -> std::optional<decltype(record)> {
        if (bytes.size() != sizeof record) {
            return std::nullopt;
        }
        std::memcpy(&record, bytes.data(), sizeof record);
        return record;
    };
    if (c.name == "MIRR_DB_ReadMirrMirrorArp") {
        if (auto r = as(MirrorArp{})) {
            return joined(valuesOf(*r));
        }
    } else if (c.name == "MIRR_DB_ReadMirrPortObserveCfg") {
        if (auto r = as(PortObserveCfg{})) {
            return joined(valuesOf(*r));
        }
    } else if (c.name.find("AibRes") != std::string::npos &&
               c.name.find("ReadAll") == std::string::npos) {
        // ReadAll names are kept out of this branch because they are answered with a count below,
        // not with a single record.
        if (auto r = as(AibRes{})) {
            return joined(valuesOf(*r));
        }
    } else if (c.name == "MIRR_L3_BindArp" || c.name == "MIRR_L3_GetNdByKey") {
        if (auto r = as(ArpEntry{})) {
            return sim::describe(*r);
        }
    } else if (isRouteLookup(c)) {
        std::string out;
        for (const Hop& h : hopsOf(c, c.result)) {
            out += (out.empty() ? "" : "; ") + (h.noAddress ? std::string() : "via " + h.ip + " ") +
                   "dev " + num(h.ifIndex) + " valid " + num(h.valid) +
                   (h.kind != 0 ? " kind " + num(h.kind) : "");
        }
        return out;
    } else if (c.name.find("ReadAll") != std::string::npos) {
        // The last of the call's values is taken as the record count; a call without values counts
        // as 0 records.
        return num(c.values.empty() ? 0 : c.values.back()) + " records";
    }
    return {};
}

}  // namespace erspan_sim
