// SPDX-License-Identifier: Apache-2.0
// The explainer: calls kept per board and observe index as they pass, and
// the lines that tell them.
#include "explainer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <stdexcept>

#include "fields.h"
#include "sim/addr.h"
#include "sim/describe.h"

namespace erspan_sim {
namespace {

// "key=(vr,ob)" at the start of a call's arguments: the record it is about.
std::optional<uint32_t> keyObIndex(const std::string& args)
{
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

std::optional<uint64_t> argValue(const std::string& args, const std::string& label)
{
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
std::optional<std::string> argWord(const std::string& args, const std::string& label)
{
    const std::string key = label + "=";
    for (size_t at = 0; (at = args.find(key, at)) != std::string::npos; at += key.size()) {
        if (at == 0 || args[at - 1] == ' ') {
            const size_t from = at + key.size();
            return args.substr(from, args.find(' ', from) - from);
        }
    }
    return std::nullopt;
}

// How a service answers, and what each answer means for the candidate next
// hop that asked it: one row a service the explainer knows. The explainer
// walks the calls in the journal's order and reads each through its row; it
// keeps no order of its own.
enum class Answer : uint8_t {
    Code,       // a result code: 0 is yes (ok, found), any other no
    Predicate,  // yes (non-zero) or no (0)
    Count,      // how many next hops a route look-up wrote
    Flag,       // a value to read as it is
};

enum class Bearing : uint8_t {
    None,     // not a candidate's call
    Ignored,  // a candidate's call whose answer the library does not use
    Passes,   // the candidate goes on
    Found,    // a neighbour entry found (its out record): the candidate goes on with it
    Rejects,  // the candidate is passed over
    Accepts,  // the candidate is taken
    Learns,   // the miss just told handed to learning
};

// The neighbour entry a found answer holds may still pass the candidate over.
enum class EntryCheck : uint8_t { None, NotFake, Usable };

struct Meaning {
    Bearing bearing = Bearing::None;
    // The verdict (Rejects, Accepts) or what it adds (Learns): {dev} the next
    // hop's interface, {code} the answer, {entry} the neighbour entry, {port}
    // its out port.
    std::string_view text{};
    bool miss = false;  // a neighbour miss, which the library may hand to learning
};

struct ServiceRow {
    std::string_view service;
    Answer answer = Answer::Code;
    Meaning yes{};  // yes, or the code 0
    Meaning no{};   // no, or any other code
    EntryCheck check = EntryCheck::None;
    Meaning unfit{};               // yes, but the entry fails the check
    std::string_view entryWord{};  // how a found entry is named: "arp", "nd"
};

constexpr ServiceRow kServices[] = {
    {"MIRR_L3_GetAllNhpItem", Answer::Count},
    {"MIRR_L3_GetAllNhpItemV6", Answer::Count},
    {"MIRR_IsMmb", Answer::Predicate},
    {"MIRR_IsSmbOrCmb", Answer::Predicate},
    {"MIRR_GetLpuCapability", Answer::Predicate},
    {"MIRR_IsNeedDynAllocRes", Answer::Predicate},
    {"MIRR_GetAllocAib1ResFlag", Answer::Flag},  // 2: aib1 is needed
    {"MIRR_IFM_IsIfIndexSupportByErspan",
     Answer::Predicate,
     {Bearing::Passes},
     {Bearing::Rejects, "interface {dev} not ERSPAN-capable"}},
    {"MIRR_L3_StopArpMiss", Answer::Code, {Bearing::Ignored}, {Bearing::Ignored}},
    {"MIRR_L3_BindArp",
     Answer::Code,
     {Bearing::Found},
     {Bearing::Rejects, "no ARP entry ({code})", true},
     EntryCheck::NotFake,
     {Bearing::Rejects, "fake ARP entry"},
     "arp"},
    {"MIRR_L3_SaveArpMissData",
     Answer::Code,
     {Bearing::Learns, ": handed to learning"},
     {Bearing::Learns, ": handed to learning"}},
    {"MIRR_IFM_IsIfIndexLinkUp",
     Answer::Predicate,
     {Bearing::Passes},
     {Bearing::Rejects, "{entry}, port {port} down"}},
    {"MIRR_L3_GetNdByKey",
     Answer::Code,
     {Bearing::Found},
     {Bearing::Rejects, "no ND entry ({code})", true},
     EntryCheck::Usable,
     {Bearing::Rejects, "ND entry not usable", true},
     "nd"},
    {"MIRR_L3_TriggerNdMiss",
     Answer::Code,
     {Bearing::Learns, ": handed to learning"},
     {Bearing::Learns, ": handed to learning"}},
    {"MIRR_L3_GetVsiIndex",
     Answer::Code,
     {Bearing::Accepts, "{entry}: accepted"},
     {Bearing::Rejects, "{entry}, no VSI on interface {dev} ({code})"}},
};

const ServiceRow* rowOf(const sim::Call& c)
{
    if (c.kind != sim::CallKind::Service) {
        return nullptr;
    }
    for (const ServiceRow& row : kServices) {
        if (c.name == row.service) {
            return &row;
        }
    }
    return nullptr;
}

// Reads the calls after the route lookup one by one.
class CallReader {
public:
    // Keeps a reference to calls, so the vector must outlive the reader and stay unchanged.
    explicit CallReader(const std::vector<sim::Call>& calls, size_t at) : calls_(calls), at_(at) {}

    // The next service call that is not a report; null at the end.
    const sim::Call* next()
    {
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
    // The call next() shows, taken.
    void skip() { at_ = std::min(at_ + 1, calls_.size()); }
    size_t at() const { return at_; }

private:
    const std::vector<sim::Call>& calls_;
    size_t at_;
};

using NameOfIf = std::function<std::string(uint32_t)>;

std::string entryText(const ArpEntry& e, std::string_view word, const NameOfIf& ifName)
{
    return std::string(word) + " " + sim::formatMac(e.mac) + " port " + ifName(e.outIfIndex);
}

// A candidate's verdict as its calls told it.
struct Verdict {
    std::string text{};
    bool accepted = false;
    bool off = false;  // the calls did not tell one: the search's story ends here
};

// What the answer of a candidate's call means; a found entry is kept in entry.
Meaning meaningOf(const ServiceRow& row, const sim::Call& c, std::optional<ArpEntry>& entry)
{
    const bool yes = row.answer == Answer::Predicate ? c.result != 0 : c.result == 0;
    if (!yes) {
        return row.no;
    }
    if (row.yes.bearing != Bearing::Found) {
        return row.yes;
    }
    ArpEntry found{};
    try {
        found = c.outAs<ArpEntry>();
    } catch (const std::out_of_range&) {
    }
    entry = found;
    const bool usable = (found.ndFlags & ERSPAN_ND_FLAG_USABLE) != 0;
    const bool real = found.arpType != ERSPAN_ARP_TYPE_FAKE;
    const bool fits =
        row.check == EntryCheck::None || (row.check == EntryCheck::NotFake ? real : usable);
    return fits ? row.yes : row.unfit;
}

// The calls of one candidate next hop, read through their services' rows up
// to its verdict, and the learning hand-off of a miss after it. A candidate
// asks each service once: a service asked again is the next candidate's.
Verdict readCandidate(CallReader& reader, const Hop& hop, const PortObserveCfg& cfg,
                      const NameOfIf& ifName)
{
    std::set<std::string_view> asked;
    std::optional<ArpEntry> entry;
    std::string_view entryWord;
    for (;;) {
        const sim::Call* c = reader.next();
        const ServiceRow* row = c == nullptr ? nullptr : rowOf(*c);
        const bool ours = row != nullptr && row->yes.bearing != Bearing::None &&
                          row->yes.bearing != Bearing::Learns && asked.count(row->service) == 0;
        if (!ours) {
            // The calls for it end without a verdict: the one check the
            // library makes without a call is the configuration's out interface.
            if (entry && cfg.outIfIndex != 0 && cfg.outIfIndex != entry->outIfIndex) {
                return {entryText(*entry, entryWord, ifName) + ", not the required out interface " +
                        num(cfg.outIfIndex)};
            }
            return {"(the calls do not follow: no verdict, " +
                        (c == nullptr ? std::string("none") : c->name) + " found)",
                    false, true};
        }
        reader.skip();
        asked.insert(row->service);
        const Meaning meaning = meaningOf(*row, *c, entry);
        if (meaning.bearing == Bearing::Found) {
            entryWord = row->entryWord;
        }
        if (meaning.bearing != Bearing::Rejects && meaning.bearing != Bearing::Accepts) {
            continue;
        }
        std::string text;
        const std::string_view t = meaning.text;
        for (size_t at = 0; at < t.size();) {
            const size_t open = t.find('{', at);
            text += t.substr(at, open - at);
            if (open == std::string_view::npos) {
                break;
            }
            const size_t close = t.find('}', open);
            const std::string_view name = t.substr(open + 1, close - open - 1);
            if (name == "entry" && !entry) {
                return {"(the calls do not follow: " + c->name + " with no neighbour entry found)",
                        false, true};
            }
            text += name == "dev"     ? ifName(hop.ifIndex)
                    : name == "code"  ? codeText(c->result)
                    : name == "entry" ? entryText(*entry, entryWord, ifName)
                                      : ifName(entry ? entry->outIfIndex : 0);
            at = close + 1;
        }
        if (meaning.miss) {
            const sim::Call* after = reader.next();
            const ServiceRow* learning = after == nullptr ? nullptr : rowOf(*after);
            if (learning != nullptr && learning->yes.bearing == Bearing::Learns) {
                reader.skip();
                text += learning->yes.text;
            } else if (hop.kind == ERSPAN_NH_KIND_NO_ND_MISS) {
                text += ": not handed to learning (kind 11)";
            }
        }
        return {text, meaning.bearing == Bearing::Accepts, false};
    }
}

}  // namespace

bool isRouteLookup(const sim::Call& c)
{
    const ServiceRow* row = rowOf(c);
    return row != nullptr && row->answer == Answer::Count;
}

bool isPredicate(const sim::Call& c)
{
    const ServiceRow* row = rowOf(c);
    return row != nullptr && row->answer == Answer::Predicate;
}

bool answersCode(const sim::Call& c)
{
    const ServiceRow* row = rowOf(c);
    return row == nullptr || row->answer == Answer::Code;
}

std::string answerWord(const sim::Call& c)
{
    const ServiceRow* row = rowOf(c);
    switch (row == nullptr ? Answer::Code : row->answer) {
        case Answer::Predicate:
            return c.result != 0 ? "yes" : "no";
        case Answer::Count:
            return num(c.result) + (c.result == 1 ? " next hop" : " next hops");
        case Answer::Flag:
            return num(c.result);
        case Answer::Code:
            break;
    }
    return codeText(c.result);
}

std::vector<Hop> hopsOf(const sim::Call& lookup, uint32_t count)
{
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
            hop.noAddress =
                item.nhIp[0] == 0 && item.nhIp[1] == 0 && item.nhIp[2] == 0 && item.nhIp[3] == 0;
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

void Explainer::takeRecordChange(const sim::Call& call, const Capture& state)
{
    if (call.kind == sim::CallKind::Core && call.name == "core.deleteMirrorArp") {
        if (const std::optional<uint32_t> ob = keyObIndex(call.args)) {
            origins_[{call.board, *ob}] = {
                RecordOrigin::By::Sync, true, ERSPAN_SYNC_ARP_DEL, {}, step_, {}};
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

void Explainer::unrecorded()
{
    unrecordedIn_ = step_;
    for (const auto& [key, origin] : origins_) {
        stale_.insert(key);
    }
}

const std::string* Explainer::unrecordedSince(const std::string& board, uint32_t obIndex) const
{
    return stale_.count({board, obIndex}) != 0 ? &unrecordedIn_ : nullptr;
}

const RecordOrigin* Explainer::recordOrigin(const std::string& board, uint32_t obIndex) const
{
    const auto found = origins_.find({board, obIndex});
    return found == origins_.end() ? nullptr : &found->second;
}

const std::string* Explainer::resolutionStep(const std::string& board, uint32_t obIndex) const
{
    const auto found = resolutions_.find({board, obIndex});
    return found == resolutions_.end() ? nullptr : &found->second.step;
}

void Explainer::take(const sim::Call& call)
{
    Capture& state = captures_[call.board];
    takeRecordChange(call, state);
    if (call.kind == sim::CallKind::Core) {
        if (call.name == "core.restart") {
            state.restarting = true;
        }
        const std::optional<uint64_t> ob = argValue(call.args, "ob");
        const auto resolution =
            ob ? resolutions_.find({call.board, static_cast<uint32_t>(*ob)}) : resolutions_.end();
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
                                          const PortObserveCfg& cfg) const
{
    const auto found = resolutions_.find({board, obIndex});
    if (found == resolutions_.end()) {
        return {"no resolution of it on this board yet"};
    }
    return linesOf(found->second, cfg);
}

std::vector<std::pair<std::string, Values>> Explainer::rows(const std::string& board,
                                                            uint32_t obIndex,
                                                            const PortObserveCfg& cfg) const
{
    std::vector<std::pair<std::string, Values>> out;
    const auto found = resolutions_.find({board, obIndex});
    if (found != resolutions_.end()) {
        linesOf(found->second, cfg, &out);
    }
    return out;
}

std::vector<std::string> Explainer::linesOf(const Resolution& r, const PortObserveCfg& cfg,
                                            std::vector<std::pair<std::string, Values>>* rows) const
{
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
        lines.push_back("route: the lookup answered " + num(count) + " next hops: no usable route");
    } else {
        const std::string route = !prefixOf_         ? std::string()
                                  : r.prefix.empty() ? std::string("(gone from the table since), ")
                                                     : r.prefix + ", ";
        lines.push_back("route: " + route + num(count) + " next hop" + (count == 1 ? "" : "s") +
                        ", flags " + num(flags) +
                        (direct ? " (direct: the destination itself is the neighbour)" : ""));
    }
    CallReader reader(calls, 1);
    const NameOfIf name = [this](uint32_t ifIndex) { return ifName(ifIndex); };
    bool accepted = false;
    const std::vector<Hop> hops = hopsOf(lookup, count <= ERSPAN_NHP_ITEM_CAPACITY ? count : 0);
    for (size_t i = 0; i < hops.size() && !accepted; ++i) {
        const Hop& hop = hops[i];
        // A gateway the record cannot hold (of the other family) is named
        // by the look-up's own words, when the platform gave them.
        const std::optional<std::string> otherGateway = argWord(lookup.args, "gw" + num(i + 1));
        const std::string via = otherGateway
                                    ? "via " + *otherGateway + " (a gateway of the other family) "
                                : hop.noAddress ? std::string("")
                                                : "via " + hop.ip + " ";
        const std::string line =
            "next hop " + num(i + 1) + ": " + via + "dev " + ifName(hop.ifIndex) + ": ";
        Values fields = {{"index", num(i + 1)}};
        if (!via.empty()) {
            fields.emplace_back("via", otherGateway ? *otherGateway : hop.ip);
        }
        fields.emplace_back("dev", num(hop.ifIndex));
        hopLines.push_back({lines.size(), line, std::move(fields)});
        if (!direct && hop.valid != 1) {
            // The look-up's own answer passes it over, before any call: why,
            // when the platform said, by the kernel's own mark of the next hop.
            const std::optional<std::string> mark = argWord(lookup.args, "mark" + num(i + 1));
            lines.push_back(line + "marked invalid" + (mark ? " (" + *mark + ")" : std::string()) +
                            " (valid " + num(hop.valid) + ")");
            continue;
        }
        const Verdict verdict = readCandidate(reader, hop, cfg, name);
        lines.push_back(line + verdict.text);
        if (verdict.off) {
            break;
        }
        accepted = verdict.accepted;
    }
    if (hops.size() > 0 && !accepted) {
        lines.push_back("decision: no next hop accepted");
    } else if (accepted) {
        const bool ecmp =
            count >= 2 && cfg.outIfIndex == 0 && cfg.ecmpInhibit == 0 && cfg.ecmpMark == 1;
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
        lines.push_back(
            std::string("decision: ") + (direct ? "direct, " : "") +
            (ecmp ? "ECMP (" + num(count) + " next hops, ecmp-mark 1)" : "not ECMP (" + why + ")"));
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
                const bool took =
                    verdict.size() >= taken.size() &&
                    verdict.compare(verdict.size() - taken.size(), taken.size(), taken) == 0;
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

std::string Explainer::ifName(uint32_t ifIndex) const
{
    return nameOf_ ? nameOf_(ifIndex) : num(ifIndex);
}

}  // namespace erspan_sim
