// SPDX-License-Identifier: Apache-2.0
// The commands of the control socket.
#include "control_protocol.h"

#include <algorithm>

namespace erspan_agent {

// Holds the vocabulary of the control socket and turns the text of a request into one of its
// entries. splitWords() cuts the text into words; matchCommand() compares their beginning with
// each row's own words, split the same way, and hands back the row with the number of words it
// used up, which is the index where the arguments start. The table is built at the first call and
// lives until the program ends, so pointers to its rows stay valid.
const std::vector<CommandRow>& commandTable()
{
    static const std::vector<CommandRow> rows = {
        {CommandId::ObserveAdd, "observe add",
         "OB dip ADDR [sip ADDR] [out IF] [ecmp-mark 1] [...] [ttl N] [dscp N]", Need::Change,
         "add an observe port, in erspan-sim's words"},
        {CommandId::ObserveChange, "observe change", "OB dip ADDR [...]", Need::Change,
         "replace an observe port"},
        {CommandId::ObserveDel, "observe del", "OB", Need::Change, "remove an observe port"},
        {CommandId::MirrorAdd, "mirror add", "IF observe OB [rx|tx|both]", Need::Change,
         "copy IF's frames (both ways by default) to where OB goes"},
        {CommandId::MirrorDel, "mirror del", "IF", Need::Change, "stop copying IF's frames"},
        {CommandId::ShowObserve, "show observe", "[OB]", Need::Read,
         "where each observe port goes, and its copies"},
        {CommandId::ShowRecords, "show records", "", Need::Read,
         "the mirror-ARP records the library stored"},
        {CommandId::ShowAibs, "show aibs", "", Need::Read, "the AIB pairs the library stored"},
        {CommandId::ShowSessions, "show sessions", "", Need::Read, "the mirror sessions"},
        {CommandId::ShowCounters, "show counters", "", Need::Read,
         "copies sent, their bytes, truncated and dropped, per observe port and session"},
        {CommandId::Explain, "explain", "OB", Need::Read, "why observe port OB goes where it goes"},
        {CommandId::RouteGet, "route get", "ADDR", Need::Read,
         "the kernel's route to ADDR as the library sees it"},
        {CommandId::Reload, "reload", "", Need::Change,
         "read the agent's file again and apply the difference"},
        {CommandId::Shutdown, "shutdown", "[--clean]", Need::Change,
         "stop the agent: with --state it keeps its state and its data plane copying (a warm "
         "stop) unless --clean, which removes every session, record, AIB and filter"},
    };
    return rows;
}

// Runs of blanks count as one separator, and blanks at either end give no empty word: " show
// aibs\r" gives show and aibs. There is no quoting, so an argument cannot hold a blank.
std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) {
            ++at;
        }
        const size_t start = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r') {
            ++at;
        }
        if (at > start) {
            words.push_back(text.substr(start, at - start));
        }
    }
    return words;
}

const CommandRow* matchCommand(const std::vector<std::string>& words, size_t& matched)
{
    const CommandRow* match = nullptr;
    matched = 0;
    for (const CommandRow& row : commandTable()) {
        const std::vector<std::string> need = splitWords(row.words);
        // The size check must come first: std::equal reads need.size() words from the request and
        // would run past the end of a short one. Asking for more than matched lets a longer row
        // replace a shorter one. For "show observe OB1" the row show observe fits and matched
        // becomes 2.
        if (words.size() >= need.size() && need.size() > matched &&
            std::equal(need.begin(), need.end(), words.begin())) {
            match = &row;
            matched = need.size();
        }
    }
    return match;
}

}  // namespace erspan_agent
