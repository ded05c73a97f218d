// SPDX-License-Identifier: Apache-2.0
// What a board holds for an observe index, read for show, expect, explain
// and the story a step tells: its mirror-ARP record, AIB pair record,
// binding, programmed port and encapsulation head, as the field names of
// fields.h say them.
#include "holdings.h"

#include <cstring>

#include "sim/board.h"

namespace erspan_sim {
namespace {

// Reads the stores of one board and turns what they have for an observe index into text or
// name-value lists. The functions take the board as const and keep nothing between calls.
// recordOfIndex and aibPairOfIndex are the lookups under several of the others, and portValues
// gathers port, head, record and IP type into one view. holdingsOf gives a line for each index of
// a board, while holdingParts keeps the things of a single index apart. portAgainstRecord sets the
// port's values beside the record's to tell where they disagree.
std::string destination(uint32_t ipType, uint32_t dipV4, const uint8_t dipV6[16])
{
    if (ipType == ERSPAN_IP_TYPE_V6) {
        return sim::formatIpv6(dipV6);
    }
    return ipType == ERSPAN_IP_TYPE_V4 ? sim::formatIpv4(dipV4) : "type " + num(ipType);
}

std::string nextHop(const MirrorArp& rec)
{
    return rec.ipType == ERSPAN_IP_TYPE_V6 ? sim::formatIpv6Key(rec.nhIpV6)
                                           : sim::formatIpv4(rec.nhIpV4);
}

// Looks in the configuration rows first and falls back to the stored record, so a port without a
// configuration row can still get a type. 0 means that neither has the index.
uint32_t ipTypeOf(const sim::Board& board, uint32_t obIndex)
{
    for (const PortObserveCfg& cfg : board.db().configs().rows()) {
        if (cfg.obIndex == obIndex) {
            return cfg.ipType;
        }
    }
    const std::optional<MirrorArp> rec = recordOfIndex(board, obIndex);
    return rec ? rec->ipType : 0;
}

}  // namespace

std::optional<MirrorArp> recordOfIndex(const sim::Board& board, uint32_t obIndex)
{
    for (const MirrorArp& rec : board.db().mirrorArps().rows()) {
        if (rec.obIndex == obIndex) {
            return rec;
        }
    }
    return std::nullopt;
}

// One line per observe index a board knows anything about, each thing with
// the field names that show and expect use.
std::map<uint32_t, std::string> holdingsOf(const sim::Board& board)
{
    // Keyed by observe index, so the five loops add to the same entry, and an index known only by
    // a head still gets one. The order of the loops is the order of the parts in the line.
    std::map<uint32_t, std::vector<std::string>> parts;
    for (const MirrorArp& rec : board.db().mirrorArps().rows()) {
        std::string text = "record dip " + destination(rec.ipType, rec.dipV4, rec.dipV6);
        // A record counts as resolved only when the flag is set and it has an out interface.
        // recordText and portAgainstRecord make the same test, so keep the three alike.
        if (rec.isResolved == 0 || rec.outIfIndex == 0) {
            text += " out " + num(rec.outIfIndex) + " resolved " + num(rec.isResolved) +
                    " (unresolved)";
        } else {
            text += " nh " + nextHop(rec) + " out " + num(rec.outIfIndex) + " mac " +
                    sim::formatMac(rec.nhMac) + " vsi " + num(rec.vsiIndex) +
                    (rec.isEcmp != 0 ? " ecmp 1" : "") + (rec.isDirect != 0 ? " direct 1" : "");
        }
        parts[rec.obIndex].push_back(text);
    }
    for (const AibRes& res : board.db().aibRes().rows()) {
        parts[res.obIndex].push_back("aib-pair aib2 " + num(res.aib2Id) + " aib2-ver " +
                                     num(res.aib2Ver) + " aib1 " + num(res.aib1Id) + " aib1-ver " +
                                     num(res.aib1Ver));
    }
    for (const auto& [obIndex, pair] : board.aib().bindings()) {
        parts[obIndex].push_back("binding aib2 " + num(pair.aib2Id) + " aib1 " + num(pair.aib1Id));
    }
    for (const auto& [obIndex, port] : board.observe().ports()) {
        parts[obIndex].push_back(port.programmed ? "port out " + num(port.info.outIfIndex) +
                                                       " vsi " + num(port.info.vsiIndex) +
                                                       (port.info.isEcmp != 0 ? " ecmp 1" : "")
                                                 : "port programmed no");
    }
    for (const auto& [obIndex, head] : board.observe().heads()) {
        parts[obIndex].push_back("head mac " + sim::formatMac(head.nhMac));
    }
    std::map<uint32_t, std::string> out;
    for (const auto& [obIndex, texts] : parts) {
        std::string joinedText;
        for (const std::string& t : texts) {
            // The separator goes in front of each part but the first, which finds the text still
            // empty: A and B give A | B.
            joinedText += (joinedText.empty() ? "" : " | ") + t;
        }
        out[obIndex] = joinedText;
    }
    return out;
}

std::optional<AibRes> aibPairOfIndex(const sim::Board& board, uint32_t obIndex)
{
    for (const AibRes& res : board.db().aibRes().rows()) {
        if (res.obIndex == obIndex) {
            return res;
        }
    }
    return std::nullopt;
}

Values portValues(const sim::Board& board, uint32_t obIndex)
{
    const std::optional<MirrorArp> rec = recordOfIndex(board, obIndex);
    // rec is lent to valuesOf by pointer, null when there is no record, so the local has to live
    // until the call returns. The port and the head may be null as well.
    return valuesOf(PortView{board.observe().port(obIndex), board.observe().head(obIndex),
                             rec ? &*rec : nullptr, ipTypeOf(board, obIndex)});
}

Values bindingValues(const sim::Board& board, uint32_t obIndex)
{
    const std::optional<AibPair> pair = board.aib().binding(obIndex);
    if (!pair) {
        return {{"bound", "no"}};
    }
    Values v = {{"bound", "yes"}};
    const Values fields = valuesOf(*pair);
    v.insert(v.end(), fields.begin(), fields.end());
    return v;
}

Values syncValues(const sim::Board& board)
{
    const sim::SyncState& st = board.sync();
    // The main board is shown as in sync with itself as the source, and its applied value is the
    // last sequence number it sent on the bus. Another board shows its own sync state, with a dash
    // for the tick while it is in sync and for a source that is empty.
    const bool main = board.answers().isMmb != 0;
    return {{"sync", sim::syncStatusName(main ? sim::SyncStatus::InSync : st.status)},
            {"since", st.status == sim::SyncStatus::InSync || main ? "-" : num(st.since)},
            {"source", main ? board.name() : (st.source.empty() ? "-" : st.source)},
            {"applied", num(main ? sim::chassis().bus().lastSenderSeq(board.name()) : st.applied)},
            {"resyncs", num(st.resyncs)}};
}

// Only things the board has get a part, so an unknown index gives an empty list. A port entry is
// listed even when it is not programmed, since the test is on the pointer alone.
Printer::Rows holdingParts(const sim::Board& board, uint32_t obIndex)
{
    Printer::Rows parts;
    if (const std::optional<MirrorArp> rec = recordOfIndex(board, obIndex)) {
        parts.emplace_back("record", valuesOf(*rec));
    }
    if (const std::optional<AibRes> res = aibPairOfIndex(board, obIndex)) {
        parts.emplace_back("aib-pair", valuesOf(*res));
    }
    if (const std::optional<AibPair> pair = board.aib().binding(obIndex)) {
        parts.emplace_back("binding", valuesOf(*pair));
    }
    if (board.observe().port(obIndex) != nullptr) {
        parts.emplace_back("port", portValues(board, obIndex));
    }
    if (const ArpHeadMsg* head = board.observe().head(obIndex)) {
        parts.emplace_back("head", valuesOf(*head));
    }
    return parts;
}

std::string recordText(const sim::Board& board, uint32_t obIndex)
{
    const std::optional<MirrorArp> rec = recordOfIndex(board, obIndex);
    if (!rec) {
        return "none";
    }
    if (rec->isResolved == 0 || rec->outIfIndex == 0) {
        return "unresolved (resolved " + num(rec->isResolved) + " out " + num(rec->outIfIndex) +
               ")";
    }
    return "resolved, out " + num(rec->outIfIndex) + " via " + nextHop(*rec) + " mac " +
           sim::formatMac(rec->nhMac) + " vsi " + num(rec->vsiIndex);
}

// Checks first whether port and record agree on being usable at all, and only then goes field by
// field. No programmed port and no resolved record is agreement, and gives an empty text.
std::string portAgainstRecord(const sim::Board& board, uint32_t obIndex)
{
    const std::optional<MirrorArp> rec = recordOfIndex(board, obIndex);
    const sim::ProgrammedPort* port = board.observe().port(obIndex);
    const bool programmed = port != nullptr && port->programmed;
    const bool resolved = rec && rec->isResolved != 0 && rec->outIfIndex != 0;
    if (!resolved) {
        return programmed ? "the port is programmed, the record is " +
                                std::string(rec ? "unresolved" : "gone")
                          : std::string();
    }
    if (!programmed) {
        return "the port is not programmed, the record is resolved";
    }
    const Values record = valuesOf(*rec);
    const Values programmedAs = portValues(board, obIndex);
    std::string differ;
    for (const char* field : {"out", "vsi", "mac", "tag", "attr", "ecmp"}) {
        // A head carries a new MAC to the port without the record (table-sync 21).
        if (std::string_view(field) == "mac" && board.observe().head(obIndex) != nullptr) {
            continue;
        }
        // A field that either list lacks is passed over. With out 3 on the port and 5 in the
        // record the text gets out 3 (the record: 5); further differences follow after a comma.
        const std::string* want = find(record, field);
        const std::string* have = find(programmedAs, field);
        if (want != nullptr && have != nullptr && *want != *have) {
            differ += (differ.empty() ? "" : ", ") + std::string(field) + " " + *have +
                      " (the record: " + *want + ")";
        }
    }
    return differ.empty() ? std::string() : "the port is programmed with " + differ;
}

}  // namespace erspan_sim
