// SPDX-License-Identifier: Apache-2.0
// The agent's mirror core.
#include "agent.h"

#include <algorithm>
#include <cstring>

#include "erspan_linux/kernel_link.h"
#include "sim/sim.h"

namespace erspan_agent {
namespace {

// The library stores the AIB pair under vr 0 and the low 8 bits of the
// observe index but frees it by the configuration's key: only these ports
// can give their AIBs back.
constexpr uint32_t kAibKeyedIndexes = 256;

}  // namespace

// The chassis and the current KernelL3 are process-wide, so two agents alive at once would reset
// each other's boards. A null dataPlane is allowed: ports are still resolved, printed and saved,
// and the steps that program copies are skipped.
Agent::Agent(erspan_linux::KernelL3& l3, AgentPrinter& printer, erspan_linux::DataPlane* dataPlane)
    : l3_(l3), printer_(printer), dataPlane_(dataPlane)
{
    sim::reset();
    sim::Chassis& chassis = sim::chassis();
    // A long-running agent keeps no history: what it prints is its record,
    // and the explainer keeps the last resolution of each port.
    chassis.journal().setRecording(printer.options().trace || printer.options().explain);
    chassis.bus().setHistory(false);
    chassis.memory().setHistory(false);
    erspan_linux::KernelL3::setCurrent(&l3_);
    // The explanation names interfaces as the port lines do.
    explainer_.setInterfaceNames([this](uint32_t ifIndex) { return l3_.interfaceName(ifIndex); });
}

// The global pointer is cleared because it holds the address of this agent's member, which ends
// with the agent.
Agent::~Agent()
{
    erspan_linux::KernelL3::setCurrent(nullptr);
    sim::reset();
}

// Changes nothing and stops at the first port that fails, so a caller can refuse a whole batch
// before touching the chassis. A duplicate index is not looked for here; addPort does that itself.
bool Agent::check(const std::vector<PortObserveCfg>& ports, std::string& error)
{
    for (const PortObserveCfg& cfg : ports) {
        const std::string which = "observe " + std::to_string(cfg.obIndex);
        if (!l3_.vrfMapped(cfg.vrfIndex)) {
            error = which + ": vrf " + std::to_string(cfg.vrfIndex) +
                    " is not mapped to a VRF device (--vrf " + std::to_string(cfg.vrfIndex) +
                    "=DEV)";
            return false;
        }
        erspan_linux::KernelLink link;
        // An outIfIndex of 0 means the port names no interface, so the kernel is not asked.
        if (cfg.outIfIndex != 0 &&
            erspan_linux::getLink(l3_.netlink(), cfg.outIfIndex, link) != 0) {
            error = which + ": out " + std::to_string(cfg.outIfIndex) + ": no such interface";
            return false;
        }
        // Index 263, for example, would be stored under 263 - 256 = 7 but freed under 263, so the
        // free would miss the stored pair.
        if (cfg.vrId != 0 || cfg.obIndex >= kAibKeyedIndexes) {
            error = which +
                    ": the library gives AIBs back only for vr 0 and observe indexes "
                    "below 256; this port would keep its AIBs after removal";
            return false;
        }
    }
    return true;
}

// Hands the collected calls and reports to the printer once, then drops them. The explainer has to
// take its calls before the clear, since explanation() later works from what it kept.
void Agent::flushJournal()
{
    sim::Chassis& chassis = sim::chassis();
    for (const sim::Call& call : chassis.journal().all()) {
        printer_.call(call);
        // Either flag feeds the explainer, but only the option makes printChanges print the
        // explanation.
        if (printer_.options().explain || explaining_) {
            explainer_.take(call);
        }
    }
    chassis.journal().clear();
    for (const sim::Report& report : chassis.reports().all()) {
        printer_.report(report);
    }
    chassis.reports().clear();
    chassis.discardHistory();
}

// Built afresh from ports_ on each call and keyed by observe index, so port lines come out in
// index order, not in the order of configuration.
std::map<uint32_t, PortView> Agent::views() const
{
    std::map<uint32_t, PortView> out;
    for (const PortObserveCfg& cfg : ports_) {
        out[cfg.obIndex] = viewOf(cfg);
    }
    return out;
}

// Prints only the ports whose view differs from the one in last_, which is the view last printed.
// The journal is flushed first, so traced calls come before the port line they led to and the
// explainer is up to date.
void Agent::printChanges(const std::string& cause)
{
    flushJournal();
    for (const auto& [obIndex, view] : views()) {
        const auto was = last_.find(obIndex);
        // A port with no entry in last_ counts as changed. That gives a new port its first line,
        // and also one added again after removePort erased its entry.
        if (was == last_.end() || !(was->second == view)) {
            printer_.port(view, cause);
            last_[obIndex] = view;
            if (printer_.options().explain) {
                printer_.explain(obIndex, explanation(obIndex));
            }
        }
    }
}

// Returns no lines for an index that is not configured. Only the main board's resolution is
// explained.
std::vector<std::string> Agent::explanation(uint32_t obIndex) const
{
    for (const PortObserveCfg& cfg : ports_) {
        if (cfg.obIndex == obIndex) {
            return explainer_.lines(sim::chassis().mainBoard().name(), obIndex, cfg);
        }
    }
    return {};
}

// Does no checking of its own: addPort and changePort run check() first. All ports enter the core
// before anything is printed, so a batch gives one round of changes, one data plane sync and one
// save.
void Agent::addAll(const std::vector<PortObserveCfg>& ports,
                   const std::map<uint32_t, EncapOptions>& encap)
{
    for (const PortObserveCfg& cfg : ports) {
        ports_.push_back(cfg);
        // Only options that differ from the defaults are kept. For a port without an entry,
        // targetOf and storedState leave the default ttl and dscp of their own structures.
        if (const auto found = encap.find(cfg.obIndex);
            found != encap.end() && !(found->second == EncapOptions{})) {
            encap_[cfg.obIndex] = found->second;
        }
        sim::chassis().core().addObservePort(cfg);
    }
    printChanges("add");
    // The sync comes after the core has handled the ports, because targetOf reads the results from
    // the main board.
    syncDataPlane();
    persist();
}

// Runs one cycle of the main board. Unchanged ports print nothing and unchanged targets are not
// programmed again, but the state is saved on every tick.
void Agent::tick(const std::string& cause)
{
    sim::Chassis& chassis = sim::chassis();
    chassis.core().tick(chassis.mainBoard().name());
    printChanges(cause);
    syncDataPlane();
    persist();
}

// Stops at the first statement that fails. Those before it stay applied, and the error is prefixed
// with the statement's origin if it has one.
bool Agent::applyMirrors(const std::vector<MirrorStmt>& mirrors, std::string& error)
{
    for (const MirrorStmt& m : mirrors) {
        if (!applyMirror(m, error)) {
            if (!m.origin.empty()) {
                error = m.origin + ": " + error;
            }
            return false;
        }
    }
    return true;
}

bool Agent::applyMirror(const MirrorStmt& m, std::string& error)
{
    if (m.op == MirrorOp::Del) {
        const auto found = mirrors_.find(m.ifName);
        if (found == mirrors_.end()) {
            error = "mirror " + m.ifName + ": no such session";
            return false;
        }
        erspan_linux::KernelLink link;
        // The interface may already be gone, and the session must still be removable. Only the
        // data plane step needs the ifindex; the entry in mirrors_ is keyed by name and goes
        // either way, with ifindex 0 printed for a missing interface.
        const bool present = erspan_linux::getLinkByName(l3_.netlink(), m.ifName, link) == 0;
        if (dataPlane_ != nullptr && present) {
            dataPlane_->delSession(link.ifIndex);
        }
        mirrors_.erase(found);
        printer_.session(m.ifName, present ? link.ifIndex : 0, std::nullopt);
        persist();
        return true;
    }
    erspan_linux::KernelLink link;
    if (erspan_linux::getLinkByName(l3_.netlink(), m.ifName, link) != 0) {
        error = "mirror " + m.ifName + ": no such interface";
        return false;
    }
    // mirrors_ is written only after the data plane accepts the session, so a refusal leaves any
    // earlier entry for this interface as it was. On success the new statement replaces it.
    if (dataPlane_ != nullptr &&
        dataPlane_->addSession(link.ifIndex, m.obIndex, m.dirs, error) != 0) {
        return false;
    }
    mirrors_[m.ifName] = m;
    printer_.session(m.ifName, link.ifIndex, erspan_linux::DataPlane::Session{m.obIndex, m.dirs});
    persist();
    return true;
}

bool Agent::addPort(const PortObserveCfg& cfg, const EncapOptions& encap, std::string& error)
{
    for (const PortObserveCfg& have : ports_) {
        if (have.obIndex == cfg.obIndex) {
            error = "observe " + std::to_string(cfg.obIndex) +
                    ": the index is in use (observe del it first, or change it)";
            return false;
        }
    }
    if (!check({cfg}, error)) {
        return false;
    }
    addAll({cfg}, {{cfg.obIndex, encap}});
    return true;
}

// A change is a removal followed by an add, so the port's data plane entry is dropped and
// programmed anew. The check comes first so that a refused configuration leaves the old port
// running.
bool Agent::changePort(const PortObserveCfg& cfg, const EncapOptions& encap, std::string& error)
{
    std::string unused;
    if (!check({cfg}, error)) {
        return false;
    }
    // removePort fails only for an index that is not configured, so its own message can be dropped
    // for the one below.
    if (!removePort(cfg.obIndex, unused)) {
        error = "observe " + std::to_string(cfg.obIndex) + ": no such observe port";
        return false;
    }
    addAll({cfg}, {{cfg.obIndex, encap}});
    return true;
}

// Undoes a port in the core, the data plane and the agent's own tables. Mirror sessions that name
// this index stay in mirrors_.
bool Agent::removePort(uint32_t obIndex, std::string& error)
{
    const auto it = std::find_if(ports_.begin(), ports_.end(),
                                 [&](const PortObserveCfg& c) { return c.obIndex == obIndex; });
    if (it == ports_.end()) {
        error = "observe " + std::to_string(obIndex) + ": no such observe port";
        return false;
    }
    // Copied because the erase below destroys the element while its index is still needed for the
    // printed line.
    const PortObserveCfg cfg = *it;
    const sim::RemoveResult result = sim::chassis().core().removeObservePort(sim::keyOf(cfg));
    if (dataPlane_ != nullptr) {
        dataPlane_->unprogram(cfg.obIndex);
    }
    ports_.erase(it);
    encap_.erase(obIndex);
    last_.erase(obIndex);
    // Flushed before the removal line, so that the calls the removal made are printed ahead of it.
    flushJournal();
    printer_.removed(cfg.obIndex, result.delArp, result.delAib);
    persist();
    return true;
}

// Joins two sources: ports, encapsulation options and sessions come from the agent's tables, while
// records, AIB pairs and allocations come from the main board as they stand now.
erspan_linux::StoredState Agent::storedState() const
{
    erspan_linux::StoredState s;
    const sim::Board& main = sim::chassis().mainBoard();
    for (const PortObserveCfg& cfg : ports_) {
        erspan_linux::StoredPort p;
        p.cfg = cfg;
        if (const auto e = encap_.find(cfg.obIndex); e != encap_.end()) {
            p.ttl = e->second.ttl;
            p.dscp = e->second.dscp;
        }
        s.ports.push_back(p);
    }
    s.records = main.db().mirrorArps().rows();
    s.pairs = main.db().aibRes().rows();
    s.allocations = main.aib().allocated();
    s.nextVersion[sim::kAib1] = main.aib().nextVersion(sim::kAib1);
    s.nextVersion[sim::kAib2] = main.aib().nextVersion(sim::kAib2);
    for (const auto& [name, m] : mirrors_) {
        s.sessions.push_back({name, m.obIndex, m.dirs});
    }
    return s;
}

// Without a state store this does nothing. A failed save is reported and nothing is undone; each
// save writes the whole state, so the next one that succeeds makes up for it.
void Agent::persist()
{
    if (state_ == nullptr) {
        return;
    }
    std::string error;
    if (!state_->save(storedState(), error)) {
        printer_.error("saving the state: " + error);
    }
}

// Meant for an agent that holds no ports yet, since it appends to ports_. Rows are written
// straight into the main board instead of going through addObservePort, so the saved records and
// AIBs are taken up again.
void Agent::restore(const erspan_linux::StoredState& state)
{
    sim::Chassis& chassis = sim::chassis();
    sim::Board& main = chassis.mainBoard();
    for (const erspan_linux::StoredPort& p : state.ports) {
        main.db().putConfig(p.cfg);
        // The mirror id is not part of the saved state; it is derived from the index again.
        main.observe().setMirrorId(p.cfg.obIndex, sim::kMirrorIdBase + p.cfg.obIndex);
        ports_.push_back(p.cfg);
        const EncapOptions encap{p.ttl, p.dscp};
        if (!(encap == EncapOptions{})) {
            encap_[p.cfg.obIndex] = encap;
        }
    }
    for (const MirrorArp& r : state.records) {
        main.db().mirrorArps().put(MirrorKey{r.vrId, r.obIndex}, r);
    }
    for (const AibRes& a : state.pairs) {
        main.db().aibRes().put(MirrorKey{a.vrId, a.obIndex}, a);
    }
    // The pairs name AIBs, so the allocator gets its allocations and version counters back before
    // any programming is requested.
    main.aib().restore(state.allocations, state.nextVersion[sim::kAib1],
                       state.nextVersion[sim::kAib2]);
    // A separate loop, so that every table is filled before the first request is made.
    for (const PortObserveCfg& cfg : ports_) {
        main.observe().requestProgramming(cfg, "restart");
    }
    chassis.core().pump();
    printChanges("restart");
    for (const erspan_linux::StoredSession& stored : state.sessions) {
        MirrorStmt m;
        m.ifName = stored.dev;
        m.obIndex = stored.obIndex;
        m.dirs = stored.dirs;
        std::string error;
        // A session that cannot be applied stays out of mirrors_, so the save at the end of this
        // function drops it from the stored state as well.
        if (!applyMirror(m, error)) {
            printer_.error("restart: " + error);  // the interface went while the agent was down
        }
    }
    if (dataPlane_ != nullptr) {
        // What the data plane holds and the state does not know goes.
        std::map<uint32_t, std::string> known;
        // The data plane knows sessions by ifindex and the agent by name, so names are looked up
        // as the kernel numbers them now.
        for (const auto& [name, m] : mirrors_) {
            erspan_linux::KernelLink link;
            if (erspan_linux::getLinkByName(l3_.netlink(), name, link) == 0) {
                known[link.ifIndex] = name;
            }
        }
        // A copy rather than a reference, because delSession takes entries away while the loop
        // runs. The same holds for the targets below.
        const auto sessions = dataPlane_->sessions();
        for (const auto& [ifIndex, session] : sessions) {
            if (known.count(ifIndex) == 0) {
                dataPlane_->delSession(ifIndex);
                printer_.note(
                    "restart: removed a mirror session of the data plane that the state "
                    "does not know (ifindex " +
                    std::to_string(ifIndex) + ")");
            }
        }
        const auto targets = dataPlane_->programmed();
        for (const auto& [ob, target] : targets) {
            const bool configured =
                std::any_of(ports_.begin(), ports_.end(),
                            [&](const PortObserveCfg& c) { return c.obIndex == ob; });
            if (!configured) {
                dataPlane_->unprogram(ob);
                printer_.note("restart: removed the data plane's entry of observe " +
                              std::to_string(ob) + ", which the state does not know");
            }
        }
    }
    syncDataPlane();
    persist();
}

// Works out where copies for one port go, from what the main board last programmed. The ttl, dscp
// and address family are set before the early returns, so a target without an output interface
// still carries them.
erspan_linux::CopyTarget Agent::targetOf(const PortObserveCfg& cfg) const
{
    erspan_linux::CopyTarget target;
    if (const auto found = encap_.find(cfg.obIndex); found != encap_.end()) {
        target.ttl = found->second.ttl;
        target.dscp = found->second.dscp;
    }
    target.v6 = cfg.ipType == ERSPAN_IP_TYPE_V6;
    sim::Board& main = sim::chassis().mainBoard();
    const sim::ProgrammedPort* port = main.observe().port(cfg.obIndex);
    const std::optional<MirrorArp> rec = main.db().mirrorArps().get(sim::keyOf(cfg));
    if (port == nullptr || !port->programmed || port->result != 0 || !rec || rec->isResolved == 0 ||
        port->info.outIfIndex == 0) {
        return target;  // nowhere: frames of its sessions are counted, not copied
    }
    const RouteInfo& info = port->info;
    // An interface absent from the link table has no source MAC to give, so the port then gets no
    // output.
    const erspan_linux::KernelLink* out = l3_.link(info.outIfIndex);  // the link table, no request
    if (out == nullptr) {
        return target;
    }
    target.outIfIndex = info.outIfIndex;
    target.srcMac = out->mac;
    // The head in use, as the board keeps it (one of this cycle: a cycle
    // without one drops it), else the record's MAC.
    const ArpHeadMsg* head = main.observe().head(cfg.obIndex);
    const uint8_t* mac = head != nullptr ? head->nhMac : rec->nhMac;
    std::memcpy(target.dstMac.data(), mac, 6);
    // Keeps the low twelve bits, the width of an 802.1Q VLAN id: a tag of 0x6064 gives 0x064, VLAN
    // 100.
    target.vlan = static_cast<uint16_t>(info.nhTag & 0x0fff);
    if (target.v6) {
        std::memcpy(target.src.data(), info.sipV6, 16);
        std::memcpy(target.dst.data(), info.dipV6, 16);
    } else {
        const uint32_t sip = info.sipV4;
        const uint32_t dip = info.dipV4;
        const uint8_t s4[4] = {static_cast<uint8_t>(sip >> 24), static_cast<uint8_t>(sip >> 16),
                               static_cast<uint8_t>(sip >> 8), static_cast<uint8_t>(sip)};
        const uint8_t d4[4] = {static_cast<uint8_t>(dip >> 24), static_cast<uint8_t>(dip >> 16),
                               static_cast<uint8_t>(dip >> 8), static_cast<uint8_t>(dip)};
        std::memcpy(target.src.data(), s4, 4);
        std::memcpy(target.dst.data(), d4, 4);
    }
    return target;
}

// Compares against what the data plane says it holds, not against a copy kept by the agent. One
// port's failure is printed and the others are still handled.
void Agent::syncDataPlane()
{
    if (dataPlane_ == nullptr) {
        return;
    }
    for (const PortObserveCfg& cfg : ports_) {
        const erspan_linux::CopyTarget target = targetOf(cfg);
        // Fetched again for each port, because program() below can change the map.
        const auto& programmed = dataPlane_->programmed();
        const auto was = programmed.find(cfg.obIndex);
        // A port missing from the map is programmed even if its target leads nowhere, so the data
        // plane has an entry for it from the start.
        if (was != programmed.end() && was->second == target) {
            continue;
        }
        std::string error;
        if (dataPlane_->program(cfg.obIndex, target, error) != 0) {
            printer_.error(error);
            continue;
        }
        printer_.copies(cfg.obIndex, target);
    }
}

void Agent::printCounters()
{
    if (dataPlane_ == nullptr) {
        return;
    }
    for (const PortObserveCfg& cfg : ports_) {
        printer_.counters("observe", cfg.obIndex, "", dataPlane_->observeStats(cfg.obIndex));
    }
    for (const auto& [ifIndex, session] : dataPlane_->sessions()) {
        printer_.counters("mirror", ifIndex, l3_.interfaceName(ifIndex),
                          dataPlane_->sessionStats(ifIndex));
    }
}

// Judges by the views last printed, not by the boards' present state. With no ports the answer is
// true.
bool Agent::allResolved() const
{
    for (const auto& [obIndex, view] : last_) {
        if (!view.resolved) {
            return false;
        }
    }
    return true;
}

// Takes down sessions before ports and then checks that nothing is left. Each removal also saves,
// so a state store ends up without ports or sessions.
bool Agent::removeAll()
{
    sim::Chassis& chassis = sim::chassis();
    // Printed first, while the sessions and ports the counters belong to still exist.
    printCounters();
    while (!mirrors_.empty()) {
        MirrorStmt del;
        del.op = MirrorOp::Del;
        // The name is copied into del because applyMirror still prints it after erasing the map
        // entry. That erase is also what ends the loop, as a name taken from mirrors_ is always
        // found.
        del.ifName = mirrors_.begin()->first;
        std::string unused;
        applyMirror(del, unused);
    }
    while (!ports_.empty()) {
        std::string unused;
        removePort(ports_.front().obIndex, unused);
    }
    last_.clear();
    sim::Board& main = chassis.mainBoard();
    const size_t memory = chassis.memory().outstanding().size();
    // Counts AIBs reported as leaked together with the pair rows still stored: two leaks and one
    // row give 3.
    const size_t aibs = chassis.aibLeaks().size() + main.db().aibRes().size();
    const size_t records = main.db().mirrorArps().size();
    if (memory == 0 && aibs == 0 && records == 0) {
        return true;
    }
    printer_.error("left allocated after removal: " + std::to_string(memory) +
                   " mirror memory blocks, " + std::to_string(aibs) + " AIBs, " +
                   std::to_string(records) + " mirror-ARP records");
    return false;
}

}  // namespace erspan_agent
