// Statements to calls of the simulated switch, and its state to text.
//
// A step is any statement that changes the switch (everything but say, show
// and expect). Before a step the journal, the bus and the reports are
// marked; afterwards what the library and the mirror cores did since the
// mark is told, then every board's holdings that changed. "Since the last
// step" in show and expect means since that mark.
#include "interpreter.h"

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "parser.h"

namespace erspan_sim {
namespace {

// Runs a parsed scenario against the simulated switch. runScenario makes one Runner, whose run
// resets the simulator, sends each statement to the exec overload for its type, and counts
// failures and expectations in the result it returns. Statements that act board by board find
// their boards through targets. show and expect read the simulator's state as text; show prints
// it, while expect passes it to compare, which matches it with the wanted values. The switch is
// the one behind sim::chassis(), and a run resets it, so two runs must not overlap.
std::string num(uint64_t value) {
    return std::to_string(value);
}

std::string yesNo(bool on) {
    return on ? "yes" : "no";
}

using Values = std::map<std::string, std::string>;

std::string destination(uint32_t ipType, uint32_t dipV4, const uint8_t dipV6[16]) {
    if (ipType == ERSPAN_IP_TYPE_V6) {
        return sim::formatIpv6(dipV6);
    }
    return ipType == ERSPAN_IP_TYPE_V4 ? sim::formatIpv4(dipV4) : "type " + num(ipType);
}

std::string nextHop(const MirrorArp& rec) {
    return rec.ipType == ERSPAN_IP_TYPE_V6 ? sim::formatIpv6Key(rec.nhIpV6)
                                           : sim::formatIpv4(rec.nhIpV4);
}

// Values become text because expect compares them with the words of the scenario. A missing record
// gives present no and nothing else, which missing() later turns into "no record" for a wanted
// field.
Values recordValues(const std::optional<MirrorArp>& rec) {
    if (!rec) {
        return {{"present", "no"}};
    }
    return {{"present", "yes"},
            {"resolved", num(rec->isResolved)},
            {"out", num(rec->outIfIndex)},
            {"nh", nextHop(*rec)},
            {"nh-if", num(rec->nhIfIndex)},
            {"mac", sim::formatMac(rec->nhMac)},
            {"vsi", num(rec->vsiIndex)},
            {"tag", num(rec->nhTag)},
            {"attr", num(rec->nhAttr)},
            {"direct", num(rec->isDirect)},
            {"ecmp", num(rec->isEcmp)},
            {"cfg-out", num(rec->cfgOutIfIndex)},
            {"cfg-tag", num(rec->cfgTag)},
            {"type", num(rec->ipType)},
            {"dip", destination(rec->ipType, rec->dipV4, rec->dipV6)}};
}

// Finds a record by observe index alone and returns a copy of the first match. expect record does
// not come this way: it asks the table by the full key.
std::optional<MirrorArp> recordOfIndex(const sim::Board& board, uint32_t obIndex) {
    for (const MirrorArp& rec : board.db().mirrorArps().rows()) {
        if (rec.obIndex == obIndex) {
            return rec;
        }
    }
    return std::nullopt;
}

// The MAC the encapsulation uses: the announced head once there is one,
// before that the board's stored record.
std::string portMac(const sim::Board& board, uint32_t obIndex) {
    if (const ArpHeadMsg* head = board.observe().head(obIndex)) {
        return sim::formatMac(head->nhMac);
    }
    const std::optional<MirrorArp> rec = recordOfIndex(board, obIndex);
    return rec ? sim::formatMac(rec->nhMac) : "no head and no record";
}

// A board with no port entry still answers 0 removals and 0 programs, so a scenario can check
// those counts. Fields such as out and vsi are there only while the port is programmed; otherwise
// a check on them reads "not programmed".
Values portValues(const sim::Board& board, uint32_t obIndex) {
    const sim::ProgrammedPort* port = board.observe().port(obIndex);
    if (port == nullptr) {
        return {{"programmed", "no"}, {"removals", "0"}, {"programs", "0"}};
    }
    Values v = {{"programmed", yesNo(port->programmed)},
                {"removals", num(port->removeCount)},
                {"programs", num(port->programCount)},
                {"origin", port->origin}};
    if (port->programmed) {
        const RouteInfo& info = port->info;
        v.insert({{"out", num(info.outIfIndex)},
                  {"vsi", num(info.vsiIndex)},
                  {"ecmp", num(info.isEcmp)},
                  {"tag", num(info.nhTag)},
                  {"attr", num(info.nhAttr)},
                  {"aib2", num(info.aib2Id)},
                  {"aib1", num(info.aib1Id)},
                  {"mac", portMac(board, obIndex)}});
    }
    return v;
}

// Answers from the pair the board has bound, not from its stored AIB pair record, so the two can
// be checked against each other.
Values aibValues(const sim::Board& board, uint32_t obIndex) {
    const std::optional<AibPair> pair = board.aib().binding(obIndex);
    if (!pair) {
        return {{"bound", "no"}};
    }
    return {{"bound", "yes"},
            {"aib2", num(pair->aib2Id)},
            {"aib1", num(pair->aib1Id)},
            {"aib2-ver", num(pair->aib2Ver)},
            {"aib1-ver", num(pair->aib1Ver)}};
}

// One line per observe index a board knows anything about.
std::map<uint32_t, std::string> holdingsOf(const sim::Board& board) {
    // tell finds changes by comparing these texts, so a value left out of them changes without a
    // line being printed. A new tag in a record or a new version in a binding is not told as a
    // holding, while a new version in an AIB pair record is.
    std::map<uint32_t, std::vector<std::string>> parts;
    for (const MirrorArp& rec : board.db().mirrorArps().rows()) {
        std::string text = "record " + destination(rec.ipType, rec.dipV4, rec.dipV6);
        // The flag and a nonzero out interface are both required; with either missing, the next
        // hop, MAC and VSI are left out of the text.
        if (rec.isResolved == 0 || rec.outIfIndex == 0) {
            text += " unresolved";
        } else {
            text += " via " + nextHop(rec) + " out " + num(rec.outIfIndex) + " mac " +
                    sim::formatMac(rec.nhMac) + " vsi " + num(rec.vsiIndex) +
                    (rec.isEcmp != 0 ? " ecmp" : "") + (rec.isDirect != 0 ? " direct" : "");
        }
        parts[rec.obIndex].push_back(text);
    }
    for (const AibRes& res : board.db().aibRes().rows()) {
        parts[res.obIndex].push_back("aib2 " + num(res.aib2Id) + "/v" + num(res.aib2Ver) +
                                     " aib1 " + num(res.aib1Id) + "/v" + num(res.aib1Ver));
    }
    for (const auto& [obIndex, pair] : board.aib().bindings()) {
        parts[obIndex].push_back("bound " + num(pair.aib2Id) + "+" + num(pair.aib1Id));
    }
    for (const auto& [obIndex, port] : board.observe().ports()) {
        parts[obIndex].push_back(port.programmed
                                     ? "port out " + num(port.info.outIfIndex) + " vsi " +
                                           num(port.info.vsiIndex) +
                                           (port.info.isEcmp != 0 ? " ecmp" : "")
                                     : "port not programmed");
    }
    for (const auto& [obIndex, head] : board.observe().heads()) {
        parts[obIndex].push_back("head mac " + sim::formatMac(head.nhMac));
    }
    std::map<uint32_t, std::string> out;
    for (const auto& [obIndex, texts] : parts) {
        std::string joined;
        for (const std::string& t : texts) {
            joined += (joined.empty() ? "" : " | ") + t;
        }
        out[obIndex] = joined;
    }
    return out;
}

using Holdings = std::map<std::string, std::map<uint32_t, std::string>>;

// Where the three logs stood when the last step began; entries from these positions on belong to
// it. The zeros make a show before the first step start at the beginning of the logs.
struct Marks {
    size_t journal = 0;
    size_t bus = 0;
    size_t reports = 0;
};

// Lets a scenario leave out the common prefix: Foo becomes ERSPAN_Foo, while names that start with
// ERSPAN_ or MIRR_ stay as they are. rfind with position 0 can match only at the start, which
// makes it a prefix test.
std::string entryName(const std::string& name) {
    return name.rfind("ERSPAN_", 0) == 0 || name.rfind("MIRR_", 0) == 0 ? name : "ERSPAN_" + name;
}

// Holds the state of one run. The printer is kept by reference and must outlive the runner; dir_
// is where the relative paths of route files start.
class Runner {
public:
    Runner(const std::string& dir, Printer& printer) : dir_(dir), printer_(printer) {}

    RunResult run(const Scenario& scenario) {
        // Comes before the first statement so that nothing left in the simulator by an earlier run
        // reaches this one. result_ belongs to the runner, so the second reset at the end does not
        // touch the counts.
        sim::reset();
        printer_.scenario(scenario.name);
        for (const Statement& s : scenario.statements) {
            const bool step = isStep(s);
            printer_.statement(s.origin, step);
            // Only steps move the marks, so several show and expect statements in a row all look
            // at the same step.
            if (step) {
                mark();
            }
            // Has to be taken before the statement runs, since tell compares the new texts with
            // these. Statements that are not steps skip the cost.
            const Holdings before = step ? holdings() : Holdings();
            try {
                // The type of the action picks the overload, so a new kind of statement needs its
                // own exec before this compiles.
                std::visit([&](const auto& a) { exec(s, a); }, s.action);
            } catch (const std::exception& e) {
                // A std::exception counts as one failure and the run goes on with the next
                // statement. A step is still told below, so what it did before it threw is printed
                // too.
                fail(s.origin, e.what());
            }
            if (step) {
                tell(before);
            }
        }
        sim::reset();
        return result_;
    }

private:
    // Lists the exceptions and not the steps: a statement type added later is told as a step
    // unless it is named here.
    static bool isStep(const Statement& s) {
        return !std::holds_alternative<ShowStmt>(s.action) &&
               !std::holds_alternative<ExpectStmt>(s.action) &&
               !std::holds_alternative<SayStmt>(s.action);
    }

    sim::Chassis& chassis() { return sim::chassis(); }

    void mark() {
        // The journal and bus marks are indexes into the full lists, while the report mark is a
        // value to hand back to since(). The order here is the order of the fields in Marks.
        marks_ = {chassis().journal().mark(), chassis().bus().posted().size(),
                  chassis().reports().mark()};
    }

    // Adds to the same count as an unmet expectation, so the result does not tell the two apart;
    // the printed message does.
    void fail(const Origin& origin, const std::string& message) {
        printer_.error(origin, message);
        ++result_.failures;
    }

    // Boards of a statement: those it names, else all or the main board.
    std::vector<sim::Board*> targets(const Statement& s, bool defaultAll) {
        // "all" has its meaning only as the single name in the list. With no names the caller
        // decides: true gives each board, false the main board alone.
        if ((s.boards.empty() && defaultAll) || (s.boards.size() == 1 && s.boards[0] == "all")) {
            return chassis().boards();
        }
        if (s.boards.empty()) {
            return {&chassis().mainBoard()};
        }
        std::vector<sim::Board*> out;
        for (const std::string& name : s.boards) {
            out.push_back(&chassis().board(name));
        }
        return out;
    }

    // In quiet mode nothing is collected, so before and after are both empty and tell finds no
    // holdings to print. That spares building the texts of all boards twice for each step.
    Holdings holdings() {
        Holdings out;
        if (printer_.options().quiet) {
            return out;
        }
        for (sim::Board* b : chassis().boards()) {
            out[b->name()] = holdingsOf(*b);
        }
        return out;
    }

    // Prints the calls first, then the messages, the reports and last the holdings that differ.
    // Each kind keeps its own order, but the kinds are not interleaved, so the output does not
    // show which call caused which message.
    void tell(const Holdings& before) {
        const auto& calls = chassis().journal().all();
        for (size_t i = marks_.journal; i < calls.size(); ++i) {
            printer_.call(calls[i]);
        }
        const auto& posted = chassis().bus().posted();
        for (size_t i = marks_.bus; i < posted.size(); ++i) {
            printer_.sync(posted[i]);
        }
        for (const sim::Report& r : chassis().reports().since(marks_.reports)) {
            printer_.report(r);
        }
        const Holdings after = holdings();
        for (const auto& [board, now] : after) {
            const auto was = before.find(board);
            for (const auto& [obIndex, text] : now) {
                // A board made by this step is not in before, so all its lines print as new. The
                // tests must stay in this order: at() throws for an index the old map lacks.
                if (was == before.end() || was->second.count(obIndex) == 0 ||
                    was->second.at(obIndex) != text) {
                    printer_.holds(board, obIndex, text);
                }
            }
            if (was == before.end()) {
                continue;
            }
            for (const auto& [obIndex, text] : was->second) {
                if (now.count(obIndex) == 0) {
                    // The empty text stands for an index the board held before the step and no
                    // longer holds. The loop over now cannot find these, hence the second loop
                    // over the old state.
                    printer_.holds(board, obIndex, "");
                }
            }
        }
    }

    // ---- Boards, L3, resources ----

    void exec(const Statement&, const BoardStmt& b) {
        // One statement form both creates and alters a board. A new board needs a role, which is
        // read without a test, so the statement must carry one; for a known board a missing role
        // leaves the old one in place.
        sim::Board* board = chassis().findBoard(b.name);
        if (board == nullptr) {
            board = &chassis().addBoard(b.name, *b.role);
        } else if (b.role) {
            board->setRole(*b.role);
        }
        sim::RoleAnswers& a = board->answers();
        // Written after the role is set, so that values named in the statement have the last word.
        // A value not named keeps what the board already has.
        a.needDynAllocRes = b.dynAlloc.value_or(a.needDynAllocRes);
        a.capacityValue = b.capacity.value_or(a.capacityValue);
        a.capacityCode = b.capacityCode.value_or(a.capacityCode);
        a.aib1Flag = b.aib1Flag.value_or(a.aib1Flag);
    }

    void exec(const Statement& s, const InterfaceStmt& i) {
        for (sim::Board* b : targets(s, true)) {
            // Naming neither a VSI nor erspan makes this a plain declaration. With either of them
            // addInterface is not called, and just the named settings are applied.
            if (!i.setVsi && !i.erspan) {
                b->l3().addInterface(i.ifIndex, std::nullopt);
            }
            if (i.setVsi) {
                b->l3().setVsi(i.ifIndex, i.vsi);
            }
            if (i.erspan) {
                b->l3().setErspanSupport(i.ifIndex, *i.erspan);
            }
        }
    }

    void exec(const Statement& s, const PortStmt& p) {
        for (sim::Board* b : targets(s, true)) {
            b->l3().setLink(p.port, p.up);
        }
    }

    void exec(const Statement& s, const RouteStmt& r) {
        for (sim::Board* b : targets(s, true)) {
            applyRoute(*b, r, s.origin);
        }
    }

    // Serves both single route statements and loaded files. The removal happens inside the last
    // condition, which only deletions reach. A prefix that is not there is a failure for this
    // board, and the callers still go on to the next one.
    void applyRoute(sim::Board& b, const RouteStmt& r, const Origin& origin) {
        if (r.add && r.v6) {
            b.l3().fib6(r.vrf).add(sim::Route6{r.prefix6, r.hops6, r.flags});
        } else if (r.add) {
            b.l3().fib4(r.vrf).add(sim::Route4{r.prefix4, r.hops4, r.flags});
        } else if (r.v6 ? !b.l3().fib6(r.vrf).remove(r.prefix6)
                        : !b.l3().fib4(r.vrf).remove(r.prefix4)) {
            fail(origin, "no such route on " + b.name());
        }
    }

    void exec(const Statement& s, const NeighStmt& n) {
        for (sim::Board* b : targets(s, true)) {
            if (n.v6) {
                neighbourV6(*b, n, s.origin);
            } else {
                neighbourV4(*b, n, s.origin);
            }
        }
    }

    // Overwrites only the fields the statement gave. An entry with port 3 and tag 10, changed with
    // port 7 alone, ends with port 7 and tag 10. It is a template because ARP and ND entries are
    // different types with the same four fields.
    template <class Neighbour>
    static void setFields(Neighbour& nb, const NeighFields& f) {
        nb.mac = f.mac.value_or(nb.mac);
        nb.outIfIndex = f.port.value_or(nb.outIfIndex);
        nb.tag = f.tag.value_or(nb.tag);
        nb.attr = f.attr.value_or(nb.attr);
    }

    // Del returns early. Change works on a copy of the existing entry, so fields that are not
    // named survive, and it fails when there is none. The other operations start from a default
    // entry. The finished entry is then handed over whole under the same vrf, interface and
    // address.
    void neighbourV4(sim::Board& b, const NeighStmt& n, const Origin& origin) {
        sim::L3Service& l3 = b.l3();
        sim::ArpNeighbour nb;
        if (n.op == NeighOp::Del) {
            if (!l3.removeArp(n.vrf, n.ifIndex, n.ip4)) {
                fail(origin, "no such ARP entry on " + b.name());
            }
            return;
        }
        if (n.op == NeighOp::Change) {
            sim::ArpNeighbour* existing = l3.arp(n.vrf, n.ifIndex, n.ip4);
            if (existing == nullptr) {
                fail(origin, "no such ARP entry on " + b.name());
                return;
            }
            nb = *existing;
        }
        setFields(nb, n.fields);
        // There are three cases: not given keeps the type of the copied entry, true sets the fake
        // type, and false sets 0, which lets a change take the mark off again.
        if (n.fields.fake) {
            nb.arpType = *n.fields.fake ? sim::kArpTypeFake : 0;
        }
        // A host goes to addHost together with its neighbour data; no ARP entry is set from here
        // for it.
        if (n.op == NeighOp::Host) {
            l3.addHost(sim::Host4{n.vrf, n.ifIndex, n.ip4, nb});
        } else {
            l3.setArp(n.vrf, n.ifIndex, n.ip4, nb);
        }
    }

    // Follows neighbourV4 step by step with the ND table and the usable flag, so a change to the
    // flow of one probably belongs in the other too.
    void neighbourV6(sim::Board& b, const NeighStmt& n, const Origin& origin) {
        sim::L3Service& l3 = b.l3();
        sim::NdNeighbour nb;
        if (n.op == NeighOp::Del) {
            if (!l3.removeNd(n.vrf, n.ifIndex, n.ip6)) {
                fail(origin, "no such ND entry on " + b.name());
            }
            return;
        }
        if (n.op == NeighOp::Change) {
            sim::NdNeighbour* existing = l3.nd(n.vrf, n.ifIndex, n.ip6);
            if (existing == nullptr) {
                fail(origin, "no such ND entry on " + b.name());
                return;
            }
            nb = *existing;
        }
        setFields(nb, n.fields);
        // Replaces ndFlags as a whole: a statement that names usable leaves either kNdUsable alone
        // or 0, while one that does not name it keeps the copied flags.
        if (n.fields.usable) {
            nb.ndFlags = *n.fields.usable ? sim::kNdUsable : 0;
        }
        if (n.op == NeighOp::Host) {
            l3.addHost6(sim::Host6{n.vrf, n.ifIndex, n.ip6, nb});
        } else {
            l3.setNd(n.vrf, n.ifIndex, n.ip6, nb);
        }
    }

    void exec(const Statement& s, const AibStmt& a) {
        // The three settings are independent, so a statement can resize one pool and leave the
        // other pool and the version base alone.
        for (sim::Board* b : targets(s, true)) {
            if (a.aib2Pool) {
                b->aib().setPoolSize(sim::kAib2, *a.aib2Pool);
            }
            if (a.aib1Pool) {
                b->aib().setPoolSize(sim::kAib1, *a.aib1Pool);
            }
            if (a.versionBase) {
                b->aib().setVersionBase(*a.versionBase);
            }
        }
    }

    void exec(const Statement& s, const DynResStmt& d) {
        for (sim::Board* b : targets(s, true)) {
            // Without clear the resource goes to the end of the list with no look at what is
            // there, so the same statement twice gives two entries.
            if (d.clear) {
                b->db().dynResources().clear();
            } else {
                b->db().dynResources().push_back(d.res);
            }
        }
    }

    void exec(const Statement& s, const QueueStmt& q) {
        for (sim::Board* b : targets(s, true)) {
            b->queue().setCapacity(q.capacity);
        }
    }

    // Works in two passes: the whole file is read and parsed, then the routes are applied board by
    // board. A line that does not parse therefore ends the statement before any board has changed.
    void exec(const Statement& s, const LoadRoutesStmt& l) {
        // Started before the file is opened, so the time in the note covers reading and parsing as
        // well as filling the tables.
        const auto start = std::chrono::steady_clock::now();
        // A path that starts with / is used as it is, another is joined to dir_. front() requires
        // that the path is not empty.
        const std::string path = l.path.front() == '/' ? l.path : dir_ + "/" + l.path;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            fail(s.origin, "cannot read " + path);
            return;
        }
        std::ostringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        std::vector<RouteStmt> routes;
        // rest and each line are views into text, which must stay alive and unchanged until the
        // loop is done.
        std::string_view rest = text;
        uint32_t lineNo = 0;
        std::string expected;
        while (!rest.empty()) {
            const size_t nl = rest.find('\n');
            const std::string_view line = rest.substr(0, nl);
            // A last line without a newline is still read: substr with npos has taken all of it,
            // and the empty rest then ends the loop.
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            // Counted before blank and comment lines are skipped, so the number in an error is the
            // line's real place in the file.
            ++lineNo;
            const size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string_view::npos || line[first] == '#') {
                continue;
            }
            routes.emplace_back();
            if (!parseRouteLine(line, routes.back(), expected)) {
                fail(s.origin, path + ":" + num(lineNo) + ": " + std::string(line) +
                                   "\n  expected " + expected);
                return;
            }
            // The vrf comes from the load statement; it is set after parsing so that it replaces
            // whatever the parser left in the route.
            routes.back().vrf = l.vrf;
        }
        std::string names;
        for (sim::Board* b : targets(s, true)) {
            for (const RouteStmt& r : routes) {
                applyRoute(*b, r, s.origin);
            }
            names += (names.empty() ? "" : ", ") + b->name();
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        printer_.note("loaded " + num(routes.size()) + " routes into " + names + " in " +
                      num(static_cast<uint64_t>(ms.count())) + " ms");
    }

    // ---- The mirror core ----

    void exec(const Statement&, const ObserveStmt& o) {
        sim::MirrorCore& core = chassis().core();
        if (o.op == ObserveOp::Del) {
            const sim::RemoveResult r = core.removeObservePort(sim::keyOf(o.cfg));
            // Deleting a port that is not configured is a note and not a failure. Both halves of
            // the removal must answer not found; if just one does, something was called and the
            // note would be false.
            if (r.delArp == sim::code::kNotFound && r.delAib == sim::code::kNotFound) {
                printer_.note("no observe port " + sim::keyText(sim::keyOf(o.cfg)) +
                              " is configured: nothing called");
            }
            return;
        }
        if (o.op == ObserveOp::Change) {
            core.changeObservePort(o.cfg);
        } else {
            core.addObservePort(o.cfg);
        }
    }

    void exec(const Statement& s, const RouteInfoStmt& r) {
        for (sim::Board* b : targets(s, false)) {
            PortObserveCfg cfg{};
            cfg.vrId = static_cast<uint16_t>(r.key.vrId);
            cfg.obIndex = r.key.obIndex;
            // The board's stored configuration replaces the stub when there is one. Otherwise the
            // question is asked with the vr id and observe index set and the rest zero, so a
            // scenario can also ask about a port that is not configured.
            cfg = b->db().configs().get(r.key).value_or(cfg);
            const sim::RouteInfoAnswer answer = chassis().core().routeInfo(b->name(), cfg);
            printer_.note("route info of " + sim::keyText(r.key) + " on " + b->name() + ": " +
                          (answer.result == 0 ? sim::describe(answer.info)
                                              : "refused with " + num(answer.result)));
        }
    }

    void exec(const Statement& s, const TickStmt& t) {
        // Several boards tick together, as timers of one chassis do: each
        // refreshes from its own tables before a peer's announcement arrives.
        std::vector<std::string> names;
        // With no boards named, the list holds the main board alone.
        for (sim::Board* b : targets(s, false)) {
            names.push_back(b->name());
        }
        // A count of 3 with two boards gives three joint ticks, not three ticks of one board
        // followed by three of the other. A count of 0 does nothing.
        for (uint32_t i = 0; i < t.count; ++i) {
            if (names.size() == 1) {
                chassis().core().tick(names[0]);
            } else {
                chassis().core().tickTogether(names);
            }
        }
    }

    void exec(const Statement& s, const FaultStmt& f) {
        if (f.clear) {
            chassis().faults().clear();
            return;
        }
        // Without a board name the rule is added once, as it stands, and is not bound to a board
        // here.
        if (s.boards.empty() || s.boards[0] == "all") {
            chassis().faults().add(f.rule);
            return;
        }
        for (const std::string& name : s.boards) {
            // Each name gets a fresh copy, so binding the rule to one board does not carry over to
            // the next. Naming two boards adds two separate rules.
            sim::FaultRule rule = f.rule;
            chassis().faults().add(rule.onBoard(name));
        }
    }

    // ---- Say and show ----

    void exec(const Statement&, const SayStmt& say) { printer_.note(say.text); }

    void exec(const Statement& s, const ShowStmt& show) {
        // Sync, reports and memory belong to the chassis, so they are shown once and return here.
        // For the first two a board name serves as a filter; what falls through is shown per
        // board.
        switch (show.what) {
        case ShowWhat::Sync:
            return showSync(s, show.all);
        case ShowWhat::Reports:
            return showReports(s, show.all);
        case ShowWhat::Memory:
            return showMemory();
        default:
            break;
        }
        for (sim::Board* b : targets(s, true)) {
            showBoard(*b, show.what);
        }
    }

    // Boards, Records and Aibs have a branch each, and any other value shows ports and heads, so a
    // new ShowWhat needs a branch here or a case in the caller. The printer is called even when
    // the board has no lines.
    void showBoard(sim::Board& b, ShowWhat what) {
        std::vector<std::string> lines;
        const std::string title = std::string(sim::roleName(b.role())) + " board " + b.name();
        if (what == ShowWhat::Boards) {
            const sim::RoleAnswers& a = b.answers();
            lines.push_back("mmb=" + num(a.isMmb) + " smbOrCmb=" + num(a.isSmbOrCmb) +
                            " lpu=" + num(a.lpuCapability) + " dynAlloc=" + num(a.needDynAllocRes) +
                            " capacity=" + num(a.capacityValue) + " (code " +
                            num(a.capacityCode) + ") aib1Flag=" + num(a.aib1Flag));
        } else if (what == ShowWhat::Records) {
            for (const PortObserveCfg& cfg : b.db().configs().rows()) {
                lines.push_back("config     " + sim::describe(cfg));
            }
            for (const MirrorArp& rec : b.db().mirrorArps().rows()) {
                lines.push_back("mirror-arp " + sim::describe(rec));
            }
            for (const AibRes& res : b.db().aibRes().rows()) {
                lines.push_back("aib-res    " + sim::describe(res));
            }
            for (const DynResource& res : b.db().dynResources()) {
                lines.push_back("dyn-res    " + sim::describe(res));
            }
        } else if (what == ShowWhat::Aibs) {
            lines.push_back("free: aib2 " + num(b.aib().poolFree(sim::kAib2)) + ", aib1 " +
                            num(b.aib().poolFree(sim::kAib1)));
            for (const sim::AibRecord& a : b.aib().allocated()) {
                lines.push_back("allocated " + sim::describe(a));
            }
            for (const sim::AibRecord& a : b.aib().held()) {
                lines.push_back("held      " + sim::describe(a));
            }
            for (const auto& [obIndex, pair] : b.aib().bindings()) {
                lines.push_back("bound     ob=" + num(obIndex) + " " + sim::describe(pair));
            }
        } else {
            for (const auto& [obIndex, port] : b.observe().ports()) {
                lines.push_back("port ob=" + num(obIndex) + " " + sim::describe(port));
            }
            for (const auto& [obIndex, head] : b.observe().heads()) {
                lines.push_back("head " + sim::describe(head));
            }
        }
        printer_.show(title, lines);
    }

    void showSync(const Statement& s, bool all) {
        std::vector<std::string> lines;
        const auto& posted = chassis().bus().posted();
        // The starting index is all that separates the full list from the last step. A board name
        // keeps the messages that board sent, not those it received.
        for (size_t i = all ? 0 : marks_.bus; i < posted.size(); ++i) {
            if (s.boards.empty() || posted[i].from == s.boards[0]) {
                lines.push_back("#" + num(posted[i].seq) + " " + num(posted[i].tableId) +
                                " from " + posted[i].from + ": " +
                                sim::describeSync(posted[i].tableId, posted[i].data));
            }
        }
        printer_.show(all ? "table-sync messages" : "table-sync messages of the last step", lines);
    }

    void showReports(const Statement& s, bool all) {
        std::vector<std::string> lines;
        // since() takes the mark itself, so 0 asks for the reports from the start, in the same way
        // as the index 0 does for messages.
        for (const sim::Report& r : chassis().reports().since(all ? 0 : marks_.reports)) {
            if (s.boards.empty() || r.board == s.boards[0]) {
                lines.push_back("[" + r.board + "] " + sim::reportKindName(r.kind) + " " +
                                num(r.codeOrLevel) + ": " + r.text);
            }
        }
        printer_.show(all ? "reports" : "reports of the last step", lines);
    }

    void showMemory() {
        // These are the figures as they stand now and are not cut down to the last step, so blocks
        // from earlier steps are listed as well.
        const sim::MirrorMemory& m = chassis().memory();
        std::vector<std::string> lines = {
            "outstanding " + num(m.outstanding().size()) + " blocks, " + num(m.currentBytes()) +
                " bytes; peak " + num(m.peakCount()) + " blocks, " + num(m.peakBytes()) + " bytes",
            num(m.allocCount()) + " allocations, " + num(m.freeCount()) + " frees, " +
                num(m.errors().size()) + " errors"};
        for (const sim::Allocation& a : m.outstanding()) {
            lines.push_back("outstanding " + num(a.size) + " bytes from " + a.file + ":" +
                            num(a.line) + " on " + a.board);
        }
        for (const sim::MemoryError& e : m.errors()) {
            lines.push_back("error: " + e.what + " at " + e.file + ":" + num(e.line));
        }
        printer_.show("mirror memory", lines);
    }

    // ---- Expectations ----

    void exec(const Statement& s, const ExpectStmt& e) {
        // The flag passed to perBoard is the default for a statement without boards. expect port
        // then has to hold on each board, while expect aibs and the leak count ask the main board
        // alone.
        switch (e.subject) {
        case Subject::Record:
            return perBoard(s, e, true, "record " + sim::keyText(e.key), [&](sim::Board& b) {
                return recordValues(b.db().mirrorArps().get(e.key));
            });
        case Subject::Port:
            return perBoard(s, e, true, "port " + num(e.key.obIndex),
                            [&](sim::Board& b) { return portValues(b, e.key.obIndex); });
        case Subject::Aib:
            return perBoard(s, e, true, "aib " + num(e.key.obIndex),
                            [&](sim::Board& b) { return aibValues(b, e.key.obIndex); });
        case Subject::Aibs:
            return perBoard(s, e, false, "aibs", [](sim::Board& b) {
                return Values{{"allocated", num(b.aib().allocated().size())},
                              {"held", num(b.aib().held().size())},
                              {"bound", num(b.aib().bindings().size())}};
            });
        case Subject::Leaks:
            return perBoard(s, e, false, "aib leaks", [&](sim::Board& b) {
                return Values{{"count", num(chassis().unreferencedAibs(b).size())}};
            });
        default:
            return global(s, e);
        }
    }

    // read takes a board and returns its values, so a subject supplies only its lookup. The checks
    // are repeated per board: two checks on three boards count as six expectations.
    template <class Read>
    void perBoard(const Statement& s, const ExpectStmt& e, bool defaultAll,
                  const std::string& subject, Read read) {
        for (sim::Board* b : targets(s, defaultAll)) {
            compare(s.origin, subject + " on " + b->name(), e.checks, read(*b));
        }
    }

    // Makes one comparison for the whole chassis. For messages, reports and calls a board name
    // narrows what is counted; the memory figures ignore it.
    void global(const Statement& s, const ExpectStmt& e) {
        const std::string board = s.boards.empty() ? std::string() : s.boards[0];
        const std::string where = board.empty() ? "" : " on " + board;
        const std::string when = e.all ? " in all" : " in the last step";
        if (e.subject == Subject::Sync) {
            // An id of 0 stands for all message types, here in the wording and in syncCount in the
            // counting; the two must agree.
            const std::string which = e.id == 0 ? "table-sync messages" : "table-sync " + num(e.id);
            compare(s.origin, which + where + when, e.checks, {{"count", num(syncCount(e, board))}});
        } else if (e.subject == Subject::Report) {
            compare(s.origin, "reports containing \"" + e.text + "\"" + where + when, e.checks,
                    {{"count", num(reportCount(e, board))}});
        } else if (e.subject == Subject::Memory) {
            const sim::MirrorMemory& m = chassis().memory();
            compare(s.origin, "mirror memory", e.checks,
                    {{"outstanding", num(m.outstanding().size())},
                     {"errors", num(m.errors().size())}});
        } else {
            // The call lookup starts at the journal mark whatever e.all says, so the wording is
            // fixed to the last step. The text and the lookup both use the completed name.
            compare(s.origin, entryName(e.text) + where + " in the last step", e.checks,
                    {{"result", lastResult(entryName(e.text), board)}});
        }
    }

    size_t syncCount(const ExpectStmt& e, const std::string& board) {
        const auto& posted = chassis().bus().posted();
        size_t n = 0;
        // Uses the same range and sender test as showSync, so the count matches the lines a show
        // with the same board prints.
        for (size_t i = e.all ? 0 : marks_.bus; i < posted.size(); ++i) {
            if ((e.id == 0 || posted[i].tableId == e.id) &&
                (board.empty() || posted[i].from == board)) {
                ++n;
            }
        }
        return n;
    }

    size_t reportCount(const ExpectStmt& e, const std::string& board) {
        size_t n = 0;
        for (const sim::Report& r : chassis().reports().since(e.all ? 0 : marks_.reports)) {
            // The text may stand anywhere in the report and upper and lower case differ, so a
            // short text can count more reports than a longer one.
            if (r.text.find(e.text) != std::string::npos && (board.empty() || r.board == board)) {
                ++n;
            }
        }
        return n;
    }

    std::string lastResult(const std::string& name, const std::string& board) {
        const auto& calls = chassis().journal().all();
        // Runs backwards so that the latest call of the step wins when a function was called
        // several times. i stays one above the index it reads, because an unsigned index counted
        // below 0 would wrap.
        for (size_t i = calls.size(); i > marks_.journal; --i) {
            const sim::Call& c = calls[i - 1];
            if (c.kind == sim::CallKind::Entry && c.name == name &&
                (board.empty() || c.board == board)) {
                return num(c.result);
            }
        }
        // Deliberately not a number: expecting result 0 fails when the function was not called,
        // where a default of 0 would have let it pass.
        return "no call";
    }

    // Why a wanted field has no value: the thing itself is not there.
    static std::string missing(const Values& found) {
        // An absent thing says so with a "no" under present, programmed or bound. "no value" is
        // left for a field that this kind of thing does not have.
        const auto says = [&](const char* field) {
            const auto it = found.find(field);
            return it != found.end() && it->second == "no";
        };
        if (says("present")) {
            return "no record";
        }
        if (says("programmed")) {
            return "not programmed";
        }
        return says("bound") ? "not bound" : "no value";
    }

    void compare(const Origin& origin, const std::string& subject,
                 const std::vector<FieldCheck>& checks, const Values& found) {
        // Each check is counted and printed on its own, and one that is not met does not keep the
        // next from being made.
        for (const FieldCheck& check : checks) {
            ++result_.expectations;
            const auto it = found.find(check.field);
            const std::string value = it != found.end() ? it->second : missing(found);
            bool ok = value == check.want;
            // Compares as numbers, since as text 9 would rank above 10. A field that was not found
            // keeps the plain text comparison, because its value is then a phrase such as "no
            // record" and stoull would throw.
            if (check.atLeast && it != found.end()) {
                ok = std::stoull(value) >= std::stoull(check.want);
            }
            const std::string expected =
                subject + " " + check.field + (check.atLeast ? " at least " : " ") + check.want;
            if (!ok) {
                ++result_.failures;
            }
            printer_.expectation(origin, ok, expected, value);
        }
    }

    std::string dir_;
    Printer& printer_;
    Marks marks_;
    RunResult result_;
};

}  // namespace

RunResult runScenario(const Scenario& scenario, const std::string& dir, Printer& printer) {
    Runner runner(dir, printer);
    return runner.run(scenario);
}

}  // namespace erspan_sim
