// SPDX-License-Identifier: Apache-2.0
// The control socket's commands and their answers.
#include "commands.h"

#include <charconv>

#include "agent_rows.h"
#include "erspan_linux/kernel_route.h"
#include "observe_file.h"
#include "sim/sim.h"

namespace erspan_agent {
namespace {

// Answers one control socket request with one line of JSON. answerRequest splits the text, finds
// the command's row, checks that the peer may use it, and runs the handler that runOf gives for
// its id. Handlers share one signature and return either a done answer with their data or a
// refused one with a reason. Changes go through the Agent's own methods, the show commands read
// what the agent, the data plane or the simulated main board hold, and shutdown only sets flags in
// the context. The schema version is put in front at the end.
Answer done()
{
    Answer a;
    a["status"] = "done";
    return a;
}

Answer refused(const std::string& reason)
{
    Answer a;
    a["status"] = "refused";
    a["reason"] = reason;
    return a;
}

// ob is meaningful only when this returns true: for "12x" the parser has already stored 12 before
// the leftover character makes the result false.
bool obArg(const std::vector<std::string>& args, size_t at, uint32_t& ob)
{
    if (args.size() <= at) {
        return false;
    }
    const std::string& w = args[at];
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), ob);
    return ec == std::errc() && end == w.data() + w.size();
}

// The pointer leads into the agent's own port list, so use it before the next change of the ports
// and do not keep it.
const PortObserveCfg* portOf(Agent& agent, uint32_t ob)
{
    for (const PortObserveCfg& cfg : agent.ports()) {
        if (cfg.obIndex == ob) {
            return &cfg;
        }
    }
    return nullptr;
}

// Parses the raw request again and ignores the split arguments, because the statement parser wants
// the whole text. One handler serves all the observe and mirror changes; the parsed op selects the
// agent's method.
Answer change(CommandContext& c, const std::vector<std::string>&, std::string_view text)
{
    ControlStatement s;
    std::string error;
    if (!parseControlStatement(text, s, error)) {
        return refused(error);
    }
    // Starts as false, so an op that matched no case would be refused and not reported as done.
    bool ok = false;
    switch (s.op) {
        case ControlOp::ObserveAdd:
            ok = c.agent.addPort(s.cfg, s.encap, error);
            break;
        case ControlOp::ObserveChange:
            ok = c.agent.changePort(s.cfg, s.encap, error);
            break;
        case ControlOp::ObserveDel:
            ok = c.agent.removePort(s.cfg.obIndex, error);
            break;
        case ControlOp::Mirror:
            ok = c.agent.applyMirror(s.mirror, error);
            break;
    }
    if (!ok) {
        return refused(error);
    }
    Answer a = done();
    // The port is looked up after the change, so the answer shows the resulting state. A deleted
    // port has no row left to show, and a mirror statement does not concern a port's
    // configuration.
    if (s.op != ControlOp::Mirror && s.op != ControlOp::ObserveDel) {
        if (const PortObserveCfg* cfg = portOf(c.agent, s.cfg.obIndex)) {
            // A list even for a single port, so the key has the same shape as in the answer of
            // show observe.
            a["observe"] = Answer::array({observeRow(c.agent, *cfg)});
        }
    }
    return a;
}

Answer showObserve(CommandContext& c, const std::vector<std::string>& args, std::string_view)
{
    Answer rows = Answer::array();
    uint32_t only = 0;
    const bool one = !args.empty();
    if (one && !obArg(args, 0, only)) {
        return refused("expected show observe [OB], an observe index");
    }
    for (const PortObserveCfg& cfg : c.agent.ports()) {
        if (!one || cfg.obIndex == only) {
            rows.push_back(observeRow(c.agent, cfg));
        }
    }
    // An empty list is a proper answer when all ports were asked for, but an index that was named
    // and not found is an error.
    if (one && rows.empty()) {
        return refused("observe " + std::to_string(only) + ": no such observe port");
    }
    Answer a = done();
    a["observe"] = rows;
    return a;
}

Answer showRecords(CommandContext&, const std::vector<std::string>&, std::string_view)
{
    Answer rows = Answer::array();
    // Read from the simulated main board's database and not from the agent's port list, so the
    // rows are what the mirror core itself has stored.
    for (const MirrorArp& r : sim::chassis().mainBoard().db().mirrorArps().rows()) {
        rows.push_back(recordRow(r));
    }
    Answer a = done();
    a["records"] = rows;
    return a;
}

Answer showAibs(CommandContext&, const std::vector<std::string>&, std::string_view)
{
    Answer rows = Answer::array();
    for (const AibRes& r : sim::chassis().mainBoard().db().aibRes().rows()) {
        rows.push_back(aibRow(r));
    }
    Answer a = done();
    a["aibs"] = rows;
    return a;
}

Answer showSessions(CommandContext& c, const std::vector<std::string>&, std::string_view)
{
    Answer rows = Answer::array();
    // Lists the sessions as configured, including those that are not copying; each row's "copying"
    // flag tells them apart.
    for (const auto& [name, m] : c.agent.mirrors()) {
        rows.push_back(sessionRow(c.agent, m));
    }
    Answer a = done();
    a["sessions"] = rows;
    return a;
}

Answer showCounters(CommandContext& c, const std::vector<std::string>&, std::string_view)
{
    // Must come before the loops, which use the data plane without a further test.
    if (c.agent.dataPlane() == nullptr) {
        return refused("no data plane (--no-dataplane): nothing is copied or counted");
    }
    Answer rows = Answer::array();
    for (const PortObserveCfg& cfg : c.agent.ports()) {
        rows.push_back(countersRow("observe", cfg.obIndex, "",
                                   c.agent.dataPlane()->observeStats(cfg.obIndex)));
    }
    // These are the sessions the data plane runs, keyed by interface index, and not the configured
    // ones that show sessions lists by name.
    for (const auto& [ifIndex, session] : c.agent.dataPlane()->sessions()) {
        rows.push_back(countersRow("mirror", ifIndex, c.agent.kernel().interfaceName(ifIndex),
                                   c.agent.dataPlane()->sessionStats(ifIndex)));
    }
    Answer a = done();
    a["counters"] = rows;
    return a;
}

Answer explain(CommandContext& c, const std::vector<std::string>& args, std::string_view)
{
    uint32_t ob = 0;
    if (args.size() != 1 || !obArg(args, 0, ob)) {
        return refused("expected explain OB, an observe index");
    }
    // Checked here so that an unknown index gets a clear refusal and not an explanation of a port
    // that does not exist.
    if (portOf(c.agent, ob) == nullptr) {
        return refused("observe " + std::to_string(ob) + ": no such observe port");
    }
    Answer a = done();
    a["ob"] = ob;
    a["lines"] = c.agent.explain(ob);
    return a;
}

Answer routeGet(CommandContext& c, const std::vector<std::string>& args, std::string_view)
{
    erspan_linux::RouteQuery query;
    if (args.size() != 1 || !erspan_linux::parseIp(args[0], query.destination)) {
        return refused("expected route get ADDR, an IPv4 or IPv6 address");
    }
    erspan_linux::KernelRoute route;
    const int err = erspan_linux::fibMatch(c.agent.kernel().netlink(), query, route);
    Answer a = done();
    a["dip"] = args[0];
    if (err != 0) {
        // Having no route is a normal result and is answered as done with a null route. Only other
        // errors, where the kernel failed the request, are refused with the error's text.
        if (!erspan_linux::isNoRoute(err)) {
            return refused("route get " + args[0] +
                           ": the kernel failed the request: " + erspan_linux::errnoText(err));
        }
        a["route"] = nullptr;
        return a;
    }
    a["route"] = routeRow(c.agent, route);
    return a;
}

Answer reload(CommandContext& c, const std::vector<std::string>&, std::string_view)
{
    Answer summary;
    std::string error;
    // The work is done by the callback in the context; this handler only turns its result into an
    // answer, with the summary under "changes".
    if (!c.reload(summary, error)) {
        return refused(error);
    }
    Answer a = done();
    a["changes"] = summary;
    return a;
}

Answer shutdown(CommandContext& c, const std::vector<std::string>& args, std::string_view)
{
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--clean")) {
        return refused("expected shutdown [--clean]");
    }
    // Nothing stops here: the flags are left for the context's owner, so this answer can still be
    // returned. clean is set either way, so a later plain shutdown overrides an earlier --clean.
    c.shutdown = true;
    c.clean = !args.empty();
    return done();
}

using Run = Answer (*)(CommandContext&, const std::vector<std::string>&, std::string_view);

// The switch has no default, which lets a compiler warn about an id without a case. A new
// CommandId needs its case here, since answerRequest calls the result without testing for null.
Run runOf(CommandId id)
{
    switch (id) {
        case CommandId::ObserveAdd:
        case CommandId::ObserveChange:
        case CommandId::ObserveDel:
        case CommandId::MirrorAdd:
        case CommandId::MirrorDel:
            return change;
        case CommandId::ShowObserve:
            return showObserve;
        case CommandId::ShowRecords:
            return showRecords;
        case CommandId::ShowAibs:
            return showAibs;
        case CommandId::ShowSessions:
            return showSessions;
        case CommandId::ShowCounters:
            return showCounters;
        case CommandId::Explain:
            return explain;
        case CommandId::RouteGet:
            return routeGet;
        case CommandId::Reload:
            return reload;
        case CommandId::Shutdown:
            return shutdown;
    }
    return nullptr;
}

}  // namespace

std::string answerRequest(CommandContext& context, const AccessPolicy& policy,
                          std::string_view request, const Peer& peer)
{
    const std::vector<std::string> words = splitWords(std::string(request));
    size_t matched = 0;
    // matched receives how many words belong to the command itself, and the rest become its
    // arguments. For "show observe 3" that is 2, leaving "3".
    const CommandRow* match = matchCommand(words, matched);
    Answer answer;
    if (match == nullptr) {
        answer = refused(words.empty()
                             ? "expected a command"
                             : "unknown command \"" + words[0] + "\" (erspanctl help lists them)");
    } else if (!allowed(peer, match->need, policy)) {
        // Access is decided before the handler runs, so a peer without the right causes no change
        // and sees no data. The reason depends on whether the command changes the agent or only
        // asks it.
        answer = refused(
            std::string("not allowed: uid ") + std::to_string(peer.uid) +
            (match->need == Need::Change ? " may not change the agent" : " may not ask the agent"));
    } else {
        const std::vector<std::string> args(words.begin() + static_cast<long>(matched),
                                            words.end());
        answer = runOf(match->id)(context, args, request);
        // Added to done and refused answers alike once a handler has run. Unknown or disallowed
        // requests have no "command" key.
        answer["command"] = match->words;
    }
    // Keys keep their insertion order, so copying into a fresh object is what puts the schema
    // first. The newline at the end closes the answer, as dump() without an indent writes none.
    Answer ordered;
    ordered["schema"] = kAgentSchemaVersion;
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        ordered[it.key()] = it.value();
    }
    return ordered.dump() + "\n";
}

}  // namespace erspan_agent
