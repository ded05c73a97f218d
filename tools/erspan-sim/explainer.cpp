// SPDX-License-Identifier: Apache-2.0
// The explainer: calls kept per board and observe index as they pass, and
// the lines that tell them.
#include "explainer.h"

#include <cstring>
#include <stdexcept>

#include "fields.h"
#include "sim/addr.h"
#include "sim/describe.h"

namespace erspan_sim {
namespace {

// "key=(vr,ob)" at the start of a call's arguments: the record it is about.
std::optional<uint32_t> keyObIndex(const std::string& args) {
    const size_t at = args.find("key=(");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const size_t comma = args.find(',', at);
    const size_t close = args.find(')', at);
    if (comma == std::string::npos || close == std::string::npos || close < comma) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(std::strtoul(args.c_str() + comma + 1, nullptr, 10));
}

std::optional<uint64_t> argValue(const std::string& args, const std::string& label) {
    const std::string key = label + "=";
    size_t at = 0;
    while ((at = args.find(key, at)) != std::string::npos) {
        if (at == 0 || args[at - 1] == ' ') {
            return std::strtoull(args.c_str() + at + key.size(), nullptr, 0);
        }
        at += key.size();
    }
    return std::nullopt;
}

// "label=WORD": the word, up to the next space.
std::optional<std::string> argWord(const std::string& args, const std::string& label) {
    const std::string key = label + "=";
    for (size_t at = 0; (at = args.find(key, at)) != std::string::npos; at += key.size()) {
        if (at == 0 || args[at - 1] == ' ') {
            const size_t from = at + key.size();
            return args.substr(from, args.find(' ', from) - from);
        }
    }
    return std::nullopt;
}

// Reads the calls after the route lookup one by one.
class CallReader {
public:
    explicit CallReader(const std::vector<sim::Call>& calls, size_t at) : calls_(calls), at_(at) {}

    // The next service call that is not a report.
    const sim::Call* next() {
        while (at_ < calls_.size()) {
            const sim::Call& c = calls_[at_];
            if (c.kind == sim::CallKind::Service && c.name != "MIRR_PrintDbg" &&
                c.name != "FWM_ORCH_MIRR_DiagLog") {
                return &c;
            }
            ++at_;
        }
        return nullptr;
    }
    // The next call if it has the name, taken; else null and nothing taken.
    const sim::Call* take(std::string_view name) {
        const sim::Call* c = next();
        if (c == nullptr || c->name != name) {
            return nullptr;
        }
        ++at_;
        return c;
    }
    size_t at() const { return at_; }

private:
    const std::vector<sim::Call>& calls_;
    size_t at_;
};


}  // namespace

bool isRouteLookup(const sim::Call& c) {
    return c.kind == sim::CallKind::Service &&
           (c.name == "MIRR_L3_GetAllNhpItem" || c.name == "MIRR_L3_GetAllNhpItemV6");
}

bool isPredicate(const sim::Call& c) {
    static constexpr std::string_view kPredicates[] = {
        "MIRR_IsMmb",           "MIRR_IsSmbOrCmb",
        "MIRR_GetLpuCapability", "MIRR_IsNeedDynAllocRes",
        "MIRR_IFM_IsIfIndexSupportByErspan", "MIRR_IFM_IsIfIndexLinkUp"};
    if (c.kind != sim::CallKind::Service) {
        return false;
    }
    for (std::string_view name : kPredicates) {
        if (c.name == name) {
            return true;
        }
    }
    return false;
}

std::string answerWord(const sim::Call& c) {
    if (isPredicate(c)) {
        return c.result != 0 ? "yes" : "no";
    }
    if (isRouteLookup(c)) {
        return num(c.result) + (c.result == 1 ? " next hop" : " next hops");
    }
    if (c.name == "MIRR_GetAllocAib1ResFlag") {
        return num(c.result);  // a flag value (2: aib1 is needed), not a code
    }
    return codeText(c.result);
}

std::vector<Hop> hopsOf(const sim::Call& lookup, uint32_t count) {
    std::vector<Hop> out;
    if (lookup.out.empty()) {
        return out;
    }
    const sim::Bytes& bytes = lookup.out[0];
    const bool v6 = lookup.name == "MIRR_L3_GetAllNhpItemV6";
    const size_t size = v6 ? sizeof(NhpItemV6) : sizeof(NhpItem);
    for (uint32_t i = 0; i < count && (i + 1) * size <= bytes.size(); ++i) {
        Hop hop;
        if (v6) {
            NhpItemV6 item{};
            std::memcpy(&item, bytes.data() + i * size, size);
            hop.valid = item.valid;
            hop.ip = sim::formatIpv6Key(item.nhIp);
            hop.noAddress = item.nhIp[0] == 0 && item.nhIp[1] == 0 && item.nhIp[2] == 0 &&
                            item.nhIp[3] == 0;
            hop.ifIndex = item.ifIndex;
            hop.kind = item.nhKind;
        } else {
            NhpItem item{};
            std::memcpy(&item, bytes.data() + i * size, size);
            hop.valid = item.valid;
            hop.ip = sim::formatIpv4(item.nhIp);
            hop.noAddress = item.nhIp == 0;
            hop.ifIndex = item.ifIndex;
        }
        out.push_back(hop);
    }
    return out;
}

void Explainer::takeRecordChange(const sim::Call& call, const Capture& state) {
    if (call.kind == sim::CallKind::Core && call.name == "core.deleteMirrorArp") {
        if (const std::optional<uint32_t> ob = keyObIndex(call.args)) {
            origins_[{call.board, *ob}] = {RecordOrigin::By::Sync, true, ERSPAN_SYNC_ARP_DEL, {}, step_, {}};
            stale_.erase({call.board, *ob});
        }
        return;
    }
    if (call.kind != sim::CallKind::Service || call.result != 0) {
        return;
    }
    if (call.name == "MIRR_DBTblMsgSync") {
        const uint64_t id = argValue(call.args, "id").value_or(0);
        MirrorArp rec{};
        if ((id == ERSPAN_SYNC_ARP_ADD || id == ERSPAN_SYNC_ARP_REFRESH) && !call.in.empty() &&
            call.in[0].size() == sizeof rec) {
            std::memcpy(&rec, call.in[0].data(), sizeof rec);
            std::vector<Sent>& sent = sent_[rec.obIndex];
            sent.push_back({static_cast<uint32_t>(id), call.board, step_, call.in[0]});
            // Enough for messages a bus delay holds back; more would only grow.
            if (sent.size() > 8) {
                sent.erase(sent.begin());
            }
        }
        return;
    }
    if (call.name == "MIRR_DB_DelMirrMirrorArp") {
        if (const std::optional<uint32_t> ob = keyObIndex(call.args)) {
            origins_[{call.board, *ob}] = {RecordOrigin::By::Own, true, 0, {}, step_, {}};
            stale_.erase({call.board, *ob});
        }
        return;
    }
    MirrorArp rec{};
    if (call.name != "MIRR_DB_WriteMirrMirrorArp" || call.in.empty() ||
        call.in[0].size() != sizeof rec) {
        return;
    }
    std::memcpy(&rec, call.in[0].data(), sizeof rec);
    RecordOrigin origin{RecordOrigin::By::Own, false, 0, {}, step_, {}};
    if (state.entry == "ERSPAN_WriteMirrorArp") {
        // A record handed over by the mirror core: a peer's message, or a replay.
        origin.by = state.restarting ? RecordOrigin::By::Replay : RecordOrigin::By::Sync;
        const std::vector<Sent>& sent = sent_[rec.obIndex];
        for (auto m = sent.rbegin(); m != sent.rend() && !state.restarting; ++m) {
            if (m->from != call.board && m->data == call.in[0]) {
                origin.tableId = m->tableId;
                origin.from = m->from;
                origin.sentIn = m->step;
                break;
            }
        }
    }
    origins_[{call.board, rec.obIndex}] = origin;
    stale_.erase({call.board, rec.obIndex});
}

void Explainer::unrecorded() {
    unrecordedIn_ = step_;
    for (const auto& [key, origin] : origins_) {
        stale_.insert(key);
    }
}

const std::string* Explainer::unrecordedSince(const std::string& board, uint32_t obIndex) const {
    return stale_.count({board, obIndex}) != 0 ? &unrecordedIn_ : nullptr;
}

const RecordOrigin* Explainer::recordOrigin(const std::string& board, uint32_t obIndex) const {
    const auto found = origins_.find({board, obIndex});
    return found == origins_.end() ? nullptr : &found->second;
}

const std::string* Explainer::resolutionStep(const std::string& board, uint32_t obIndex) const {
    const auto found = resolutions_.find({board, obIndex});
    return found == resolutions_.end() ? nullptr : &found->second.step;
}

void Explainer::take(const sim::Call& call) {
    Capture& state = captures_[call.board];
    takeRecordChange(call, state);
    if (call.kind == sim::CallKind::Core) {
        if (call.name == "core.restart") {
            state.restarting = true;
        }
        const std::optional<uint64_t> ob = argValue(call.args, "ob");
        const auto resolution = ob ? resolutions_.find({call.board, static_cast<uint32_t>(*ob)})
                                   : resolutions_.end();
        if (call.name == "core.program" && resolution != resolutions_.end()) {
            resolution->second.programmed = argValue(call.args, "result").value_or(0);
        }
        return;
    }
    if (const std::optional<uint32_t> ob = keyObIndex(call.args);
        ob && !isRouteLookup(call) && call.name != "MIRR_DB_WriteMirrMirrorArp" &&
        call.name != "MIRR_DBTblMsgSync") {
        state.ob = *ob;
        state.open = false;
    }
    if (call.kind == sim::CallKind::Entry) {
        // The replay of a restart is the record and AIB writes that follow it.
        state.restarting = state.restarting && (call.name == "ERSPAN_WriteMirrorArp" ||
                                                call.name == "ERSPAN_AddAibRes");
        state.entry = call.name;
    }
    if (isRouteLookup(call) && state.ob) {
        Resolution& r = resolutions_[{call.board, *state.ob}];
        r = Resolution{};
        r.step = step_;
        r.entry = state.entry;
        state.open = true;
        // The route the board's table matches now, while the step's tables still stand.
        if (prefixOf_) {
            r.prefix = prefixOf_(call);
        }
    }
    if (state.open && state.ob) {
        Resolution& r = resolutions_[{call.board, *state.ob}];
        // A resolution and its refresh take a few dozen calls; more is another story.
        if (r.calls.size() < 128) {
            r.calls.push_back(call);
        }
    }
}

std::vector<std::string> Explainer::lines(const std::string& board, uint32_t obIndex,
                                         const PortObserveCfg& cfg) const {
    const auto found = resolutions_.find({board, obIndex});
    if (found == resolutions_.end()) {
        return {"no resolution of it on this board yet"};
    }
    return linesOf(found->second, cfg);
}

std::vector<std::pair<std::string, Values>> Explainer::rows(const std::string& board,
                                                          uint32_t obIndex,
                                                          const PortObserveCfg& cfg) const {
    std::vector<std::pair<std::string, Values>> out;
    const auto found = resolutions_.find({board, obIndex});
    if (found != resolutions_.end()) {
        linesOf(found->second, cfg, &out);
    }
    return out;
}

std::vector<std::string> Explainer::linesOf(const Resolution& r, const PortObserveCfg& cfg,
                                            std::vector<std::pair<std::string, Values>>* rows) const {
    std::vector<std::string> lines;
    // Each next hop's line: where it starts in lines, and its fields before the verdict.
    struct HopLine {
        size_t at;
        std::string prefix;
        Values fields;
    };
    std::vector<HopLine> hopLines;
    const std::vector<sim::Call>& calls = r.calls;
    const sim::Call& lookup = calls.front();
    const bool v6 = lookup.name == "MIRR_L3_GetAllNhpItemV6";
    const uint32_t count = lookup.result;
    const uint32_t flags = static_cast<uint32_t>(argValue(lookup.args, "flags").value_or(0));
    const bool direct = (flags & ERSPAN_ROUTE_FLAG_DIRECT) != 0;
    lines.push_back(std::string("by ") + (r.entry.empty() ? "the library" : r.entry) + ", " +
                    (v6 ? "IPv6 (ND)" : "IPv4 (ARP)") + " towards " +
                    (v6 ? sim::formatIpv6(cfg.dipV6) : sim::formatIpv4(cfg.dipV4)));
    if (count == 0 || count > ERSPAN_NHP_ITEM_CAPACITY) {
        lines.push_back("route: the lookup answered " + num(count) +
                        " next hops: no usable route");
    } else {
        const std::string route = !prefixOf_ ? std::string()
                                  : r.prefix.empty() ? std::string("(gone from the table since), ")
                                                     : r.prefix + ", ";
        lines.push_back("route: " + route + num(count) + " next hop" + (count == 1 ? "" : "s") + ", flags " +
                        num(flags) + (direct ? " (direct: the destination itself is the neighbour)" : ""));
    }
    CallReader reader(calls, 1);
    bool accepted = false;
    const std::vector<Hop> hops = hopsOf(lookup, count <= ERSPAN_NHP_ITEM_CAPACITY ? count : 0);
    for (size_t i = 0; i < hops.size() && !accepted; ++i) {
        const Hop& hop = hops[i];
        // A gateway the record cannot hold (of the other family) is named
        // by the look-up's own words, when the platform gave them.
        const std::optional<std::string> otherGateway = argWord(lookup.args, "gw" + num(i + 1));
        const std::string via =
            otherGateway ? "via " + *otherGateway + " (a gateway of the other family) "
            : hop.noAddress ? std::string("")
                            : "via " + hop.ip + " ";
        std::string line = "next hop " + num(i + 1) + ": " + via + "dev " + ifName(hop.ifIndex) + ": ";
        Values fields = {{"index", num(i + 1)}};
        if (!via.empty()) {
            fields.emplace_back("via", otherGateway ? *otherGateway : hop.ip);
        }
        fields.emplace_back("dev", num(hop.ifIndex));
        hopLines.push_back({lines.size(), line, std::move(fields)});
        const auto off = [&](const char* expected) {
            const sim::Call* c = reader.next();
            return line + "(the calls do not follow: " + expected + " expected, " +
                   (c == nullptr ? std::string("none") : c->name) + " found)";
        };
        if (!direct && hop.valid != 1) {
            // Why, when the platform said: the kernel's own mark of the next hop.
            const std::optional<std::string> mark = argWord(lookup.args, "mark" + num(i + 1));
            lines.push_back(line + "marked invalid" + (mark ? " (" + *mark + ")" : std::string()) +
                            " (valid " + num(hop.valid) + ")");
            continue;
        }
        const sim::Call* capable = reader.take("MIRR_IFM_IsIfIndexSupportByErspan");
        if (capable == nullptr) {
            lines.push_back(off("the ERSPAN capability check"));
            break;
        }
        if (capable->result == 0) {
            lines.push_back(line + "interface " + ifName(hop.ifIndex) + " not ERSPAN-capable");
            continue;
        }
        ArpEntry entry{};
        if (!v6) {
            reader.take("MIRR_L3_StopArpMiss");
            const sim::Call* bind = reader.take("MIRR_L3_BindArp");
            if (bind == nullptr) {
                lines.push_back(off("MIRR_L3_BindArp"));
                break;
            }
            if (bind->result != 0) {
                const bool handed = reader.take("MIRR_L3_SaveArpMissData") != nullptr;
                lines.push_back(line + "no ARP entry (" + codeText(bind->result) + ")" +
                                (handed ? ": handed to learning" : ""));
                continue;
            }
            try {
                entry = bind->outAs<ArpEntry>();
            } catch (const std::out_of_range&) {
            }
            if (entry.arpType == ERSPAN_ARP_TYPE_FAKE) {
                lines.push_back(line + "fake ARP entry");
                continue;
            }
            const sim::Call* link = reader.take("MIRR_IFM_IsIfIndexLinkUp");
            if (link == nullptr) {
                lines.push_back(off("the link check"));
                break;
            }
            if (link->result == 0) {
                lines.push_back(line + entryText(entry, false) + ", port " + ifName(entry.outIfIndex) +
                                " down");
                continue;
            }
        } else {
            const sim::Call* nd = reader.take("MIRR_L3_GetNdByKey");
            if (nd == nullptr) {
                lines.push_back(off("MIRR_L3_GetNdByKey"));
                break;
            }
            try {
                entry = nd->result == 0 ? nd->outAs<ArpEntry>() : ArpEntry{};
            } catch (const std::out_of_range&) {
            }
            if (nd->result != 0 || (entry.ndFlags & ERSPAN_ND_FLAG_USABLE) == 0) {
                const bool handed = reader.take("MIRR_L3_TriggerNdMiss") != nullptr;
                lines.push_back(line +
                                (nd->result != 0 ? "no ND entry (" + codeText(nd->result) + ")"
                                                 : std::string("ND entry not usable")) +
                                (handed ? ": handed to learning"
                                        : (hop.kind == ERSPAN_NH_KIND_NO_ND_MISS
                                               ? ": not handed to learning (kind 11)"
                                               : "")));
                continue;
            }
        }
        if (cfg.outIfIndex != 0 && cfg.outIfIndex != entry.outIfIndex) {
            lines.push_back(line + entryText(entry, v6) + ", not the required out interface " +
                            num(cfg.outIfIndex));
            continue;
        }
        const sim::Call* vsi = reader.take("MIRR_L3_GetVsiIndex");
        if (vsi == nullptr) {
            lines.push_back(off("MIRR_L3_GetVsiIndex"));
            break;
        }
        if (vsi->result != 0) {
            lines.push_back(line + entryText(entry, v6) + ", no VSI on interface " +
                            ifName(hop.ifIndex) + " (" + codeText(vsi->result) + ")");
            continue;
        }
        lines.push_back(line + entryText(entry, v6) + ": accepted");
        accepted = true;
    }
    if (hops.size() > 0 && !accepted) {
        lines.push_back("decision: no next hop accepted");
    } else if (accepted) {
        const bool ecmp = count >= 2 && cfg.outIfIndex == 0 && cfg.ecmpInhibit == 0 && cfg.ecmpMark == 1;
        std::string why;
        if (count < 2) {
            why = "one next hop";
        } else if (cfg.outIfIndex != 0) {
            why = "a required out interface";
        } else if (cfg.ecmpInhibit != 0) {
            why = "ecmp-inhibit set";
        } else if (cfg.ecmpMark != 1) {
            why = "ecmp-mark " + num(cfg.ecmpMark) + ", not 1";
        }
        lines.push_back(std::string("decision: ") + (direct ? "direct, " : "") +
                        (ecmp ? "ECMP (" + num(count) + " next hops, ecmp-mark 1)"
                              : "not ECMP (" + why + ")"));
    }
    // What the refresh did with the answer, from the calls after the resolution.
    bool same = false;
    bool head = false;
    bool refreshed = false;
    bool stored = false;
    for (size_t i = reader.at(); i < calls.size(); ++i) {
        const sim::Call& c = calls[i];
        if (c.name == "MIRR_PrintDbg" && c.args.find("outinfo is same") != std::string::npos) {
            same = true;
        }
        if (c.name == "MIRR_DBTblMsgSync") {
            const uint64_t id = argValue(c.args, "id").value_or(0);
            head = head || id == ERSPAN_SYNC_ARP_HEAD;
            refreshed = refreshed || id == ERSPAN_SYNC_ARP_REFRESH;
            stored = stored || id == ERSPAN_SYNC_ARP_ADD;
        }
    }
    if (refreshed && r.programmed.value_or(0) != 0) {
        lines.push_back("refresh: table-sync 4, the port removed; adding it again failed (" +
                        codeText(*r.programmed) + "): it is not programmed");
    } else if (refreshed) {
        lines.push_back("refresh: re-programmed (table-sync 4, the port removed and added again)");
    } else if (head) {
        lines.push_back("refresh: head only (table-sync 21: only the encapsulation head follows)");
    } else if (same) {
        lines.push_back("refresh: unchanged");
    } else if (stored) {
        lines.push_back("stored and announced (table-sync 2)");
    }
    if (rows != nullptr) {
        for (HopLine& h : hopLines) {
            if (h.at < lines.size() && lines[h.at].rfind(h.prefix, 0) == 0) {
                const std::string verdict = lines[h.at].substr(h.prefix.size());
                const std::string_view taken = ": accepted";
                const bool took = verdict.size() >= taken.size() &&
                                      verdict.compare(verdict.size() - taken.size(), taken.size(),
                                                      taken) == 0;
                h.fields.emplace_back("verdict", verdict);
                h.fields.emplace_back("accepted", took ? "yes" : "no");
                rows->emplace_back("next-hop", std::move(h.fields));
            }
        }
        for (const std::string& l : lines) {
            for (const char* part : {"decision", "refresh"}) {
                const std::string label = std::string(part) + ": ";
                if (l.rfind(label, 0) == 0) {
                    rows->emplace_back(part, Values{{"text", l.substr(label.size())}});
                }
            }
        }
    }
    return lines;
}

std::string Explainer::ifName(uint32_t ifIndex) const {
    return nameOf_ ? nameOf_(ifIndex) : num(ifIndex);
}

std::string Explainer::entryText(const ArpEntry& e, bool nd) const {
    return std::string(nd ? "nd " : "arp ") + sim::formatMac(e.mac) + " port " + ifName(e.outIfIndex);
}

}  // namespace erspan_sim
