// The statement reference: one entry per statement, its form and an example.
#include "help.h"

#include <vector>

namespace erspan_sim {
namespace {

struct Entry {
    const char* form;
    const char* example;
    const char* meaning;
};

const std::vector<Entry> kEntries = {
    {"board NAME role main|smb|cmb|lpu|other [dyn-alloc N] [capacity N] [capacity-code C] "
     "[aib1-flag N]",
     "board lpu1 role lpu",
     "Declares a board (\"main\" exists from the start) or changes its answers: dyn-alloc is\n"
     "the dynamic-allocation answer, capacity the value of capacity item 0 (1 by default: aib1\n"
     "takes part), capacity-code its result code, aib1-flag the aib1 allocation flag."},
    {"interface IF [vsi N | no-vsi] [erspan yes|no]", "interface 10 vsi 500",
     "An L3 interface; ERSPAN support is on unless erspan no."},
    {"port P up|down   (also: link P up|down)", "link 3 down", "Link state of an out port."},
    {"route add|replace PREFIX [vr N] [vrf N] [nexthop] via ADDR dev IF [invalid] [kind K] ...",
     "route add 10.9.0.0/16 via 10.1.0.1 dev 10 via 10.2.0.1 dev 11",
     "A route with its next hops in order. A next hop without via (dev IF alone) makes the\n"
     "route direct: the destination itself is the neighbour. invalid marks a next hop\n"
     "unusable; kind sets an IPv6 next hop's kind (11: never ask for ND learning)."},
    {"route del PREFIX [vr N] [vrf N]", "route del 10.9.0.0/16", "Removes a route."},
    {"neigh add ADDR dev IF lladdr MAC port P [tag N] [attr N] [fake] [unusable] [vr N] [vrf N]",
     "neigh add 10.1.0.1 dev 10 lladdr 00:11:22:33:44:01 port 3",
     "An ARP (IPv4) or ND (IPv6) entry behind an L3 interface. fake marks a fake ARP entry;\n"
     "unusable an ND entry not usable."},
    {"neigh change ADDR dev IF [lladdr MAC] [port P] [tag N] [attr N] [fake|real] "
     "[usable|unusable]",
     "neigh change 10.1.0.1 dev 10 lladdr 00:11:22:33:44:99",
     "Changes only the fields named."},
    {"neigh del ADDR dev IF [vr N] [vrf N]", "neigh del 10.1.0.1 dev 10",
     "Removes a neighbour entry."},
    {"host ADDR dev IF lladdr MAC port P [tag N] [attr N] [vr N] [vrf N]",
     "host 10.2.0.1 dev 11 lladdr 00:11:22:33:44:02 port 4",
     "A host that answers neighbour learning: after a miss its entry is learnt."},
    {"aib [aib2 N] [aib1 N] [version-base V]", "aib aib2 1",
     "AIB pool sizes and the next version handed out."},
    {"dynres add res N mirror M ob I [ob I...] [bitmap B] [skipped | type T]   dynres clear",
     "dynres add res 1 mirror 0x131 ob 31",
     "A dynamic observe resource in the mirror database."},
    {"queue capacity N", "queue capacity 0", "Capacity of the mirror queue."},
    {"observe add|change OB dip ADDR [sip ADDR] [vr N] [vrf N] [out IF] [ecmp-mark N] "
     "[ecmp-inhibit N] [tag N] [hdr N] [type T]",
     "observe add 7 dip 10.9.0.9 sip 192.0.2.1 ecmp-mark 1",
     "Configures an ERSPAN observe port through the mirror core (AddArp, AddAib, table-sync,\n"
     "programming on every board). The address family of dip sets the ip type unless type is\n"
     "given; out is the required out interface. change removes the port first."},
    {"observe del OB [vr N]", "observe del 7", "Removes the observe port (DelArp, DelAib)."},
    {"route-info OB [vr N]", "route-info 7 on lpu1", "Asks the library for the route info."},
    {"tick [N]", "tick 3 on lpu1",
     "N refresh cycles (timer event, queue, timer message) on the board; main by default."},
    {"fault SERVICE code C|null once|always|nth N [leave-list] [withhold-list]   fault clear",
     "fault MIRR_DB_WriteMirrMirrorArp code 0x1001 once",
     "Makes a service answer C (null: an allocation fails) once, always, or on its Nth call."},
    {"load routes FILE [vr N] [vrf N]", "load routes fib.txt",
     "Loads a route file: one route a line, as after route add (10.0.0.0/24 via 10.1.0.1 dev\n"
     "10); relative paths are taken from the scenario's folder."},
    {"say TEXT", "say \"a port goes down\"", "Prints a line of the story."},
    {"show records|aibs|ports|boards|sync|reports|memory [all]", "show ports on lpu1",
     "Prints stored records, AIBs, programmed ports and heads, board answers, table-sync\n"
     "messages or reports (of the last step, or all), the mirror memory."},
    {"expect record OB [vr N] absent | FIELD VALUE...", "expect record 7 out 3 mac 00:11:22:33:44:01",
     "The stored mirror-ARP record. Fields: resolved out nh nh-if mac vsi tag attr direct ecmp\n"
     "cfg-out cfg-tag type dip."},
    {"expect port OB [programmed | not-programmed] [FIELD VALUE...]", "expect port 7 out 4 ecmp 1",
     "The programmed observe port. Fields: out vsi ecmp tag attr mac (the head's, else the\n"
     "record's) aib2 aib1 removals programs origin."},
    {"expect [no] sync [ID] count N [all]", "expect sync 4 count 1",
     "Table-sync messages sent in the last step (all: since the start); with on B: sent by B."},
    {"expect [no] report \"TEXT\" [count N] [all]", "expect report \"not up\"",
     "Reports whose text contains TEXT: at least one, exactly N, or none."},
    {"expect aibs [allocated N] [held N] [bound N]", "expect aibs allocated 0",
     "AIBs of the board (main by default)."},
    {"expect aib OB bound|unbound [aib2 ID] [aib1 ID] [aib2-ver V] [aib1-ver V]",
     "expect aib 7 bound aib2 2001 on lpu1", "The AIB pair bound to an observe index."},
    {"expect memory [outstanding N] [errors N]", "expect memory outstanding 0",
     "Mirror memory blocks still allocated, and bad frees."},
    {"expect leaks none", "expect leaks none",
     "No AIB held or allocated that no stored AIB pair refers to (main by default)."},
    {"expect result ENTRY CODE", "expect result ERSPAN_AddAib 2",
     "What the last call of an entry point in the last step returned."},
};

}  // namespace

std::string statementHelp() {
    std::string text =
        "Scenario statements: one a line; # starts a comment; \"double quotes\" keep words\n"
        "together. Numbers are decimal or 0x hex. Add `on BOARD[,BOARD...]` (or `on all`) at the\n"
        "end of a line to choose the boards: L3 statements (interface, port, route, neigh, host,\n"
        "load), aib, dynres, queue, fault, show and expect record/port/aib apply to every board\n"
        "by default; tick and route-info to the main board; expect aibs/leaks look at the main\n"
        "board. The whole file is parsed before anything runs.\n\n";
    for (const Entry& e : kEntries) {
        text += std::string(e.form) + "\n    " + e.example + "\n";
        std::string meaning = e.meaning;
        size_t at = 0;
        while (at != std::string::npos) {
            const size_t nl = meaning.find('\n', at);
            text += "  " + meaning.substr(at, nl == std::string::npos ? nl : nl - at) + "\n";
            at = nl == std::string::npos ? nl : nl + 1;
        }
        text += "\n";
    }
    return text;
}

}  // namespace erspan_sim
