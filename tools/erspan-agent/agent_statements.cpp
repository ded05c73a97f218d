// SPDX-License-Identifier: Apache-2.0
// The agent's own statements and words.
#include "agent_statements.h"

#include <charconv>
#include <vector>

#include "control_protocol.h"
#include "erspan_linux/dataplane_abi.h"

namespace erspan_agent {
namespace {

// The words before a comment, split as the control socket splits a request.
std::vector<std::string> wordsOf(std::string_view line)
{
    // Without a '#', find gives npos and substr takes the whole line. "mirror del eth0 # old"
    // gives the three words mirror, del, eth0.
    return splitWords(std::string(line.substr(0, line.find('#'))));
}

// Accepts a word only if all of it is a decimal number within max. "12x", "-1", an empty word and
// a value too large for 32 bits all give nullopt, so callers need a single test.
std::optional<uint32_t> number(std::string_view word, uint32_t max)
{
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

bool validIfName(std::string_view name)
{
    // The kernel's own limit (IFNAMSIZ - 1) and no path characters.
    if (name.empty() || name.size() > 15 || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        // The cast keeps bytes above 127 from comparing as negative where char is signed, which
        // would refuse them along with blanks and control characters.
        if (c == '/' || c == ':' || static_cast<unsigned char>(c) <= ' ') {
            return false;
        }
    }
    return true;
}

// Fills either error or mirror in the result, never both. The statement's origin stays empty here,
// since this function does not know the file or line.
AgentLine mirrorLine(const std::vector<std::string>& w)
{
    AgentLine out;
    MirrorStmt stmt;
    // The size is tested first, so the words at 1 and 2 can be read from here on.
    if (w.size() < 3 || (w[1] != "add" && w[1] != "del")) {
        out.error = "expected mirror add IF observe OB [rx|tx|both] or mirror del IF";
        return out;
    }
    if (!validIfName(w[2])) {
        out.error =
            "expected an interface name (at most 15 characters), not \"" + std::string(w[2]) + "\"";
        return out;
    }
    stmt.ifName = std::string(w[2]);
    if (w[1] == "del") {
        stmt.op = MirrorOp::Del;
        if (w.size() != 3) {
            out.error = "expected nothing after mirror del " + stmt.ifName;
            return out;
        }
        out.mirror = stmt;
        return out;
    }
    // Five words without a direction, six with one.
    if (w.size() < 5 || w.size() > 6 || w[3] != "observe") {
        out.error = "expected mirror add " + stmt.ifName + " observe OB [rx|tx|both]";
        return out;
    }
    // ERSPAN_DP_OBSERVE_MAX itself is already out of range, hence the minus one here and in the
    // message.
    const std::optional<uint32_t> ob = number(w[4], ERSPAN_DP_OBSERVE_MAX - 1);
    if (!ob) {
        out.error = "expected an observe index from 0 to " +
                    std::to_string(ERSPAN_DP_OBSERVE_MAX - 1) + ", not \"" + std::string(w[4]) +
                    "\"";
        return out;
    }
    stmt.obIndex = *ob;
    // Both directions are set beforehand, so an explicit "both" needs no branch: it only has to
    // pass the last test below.
    stmt.dirs = ERSPAN_DP_RX | ERSPAN_DP_TX;
    if (w.size() == 6) {
        if (w[5] == "rx") {
            stmt.dirs = ERSPAN_DP_RX;
        } else if (w[5] == "tx") {
            stmt.dirs = ERSPAN_DP_TX;
        } else if (w[5] != "both") {
            out.error = "expected rx, tx or both, not \"" + std::string(w[5]) + "\"";
            return out;
        }
    }
    out.mirror = stmt;
    return out;
}

}  // namespace

// Sorts a line into one of three results: a mirror statement, an observe line with the agent's
// words taken off, or a line handed on unchanged in rest, comment included. "observe add X ttl 32
// Y" leaves "observe add X Y" in rest and a ttl of 32 in encap.
AgentLine readAgentLine(std::string_view line)
{
    const std::vector<std::string> w = wordsOf(line);
    if (!w.empty() && w[0] == "mirror") {
        return mirrorLine(w);
    }
    AgentLine out;
    if (w.size() < 2 || w[0] != "observe" || (w[1] != "add" && w[1] != "change")) {
        out.rest = std::string(line);
        return out;
    }
    // Take ttl and dscp off, keep every other word in its order.
    EncapOptions encap;
    bool any = false;
    std::string rest;
    for (size_t i = 0; i < w.size(); ++i) {
        // A ttl or dscp as the very last word has no value to read, so it stays in rest for the
        // scenario parser. If a word is given twice, the later value wins.
        if ((w[i] == "ttl" || w[i] == "dscp") && i + 1 < w.size()) {
            const bool ttl = w[i] == "ttl";
            const std::optional<uint32_t> value = number(w[i + 1], ttl ? 255 : 63);
            // Zero is refused for ttl but is a valid dscp.
            if (!value || (ttl && *value == 0)) {
                out.error =
                    ttl ? "expected ttl from 1 to 255, not \"" + std::string(w[i + 1]) + "\""
                        : "expected dscp from 0 to 63, not \"" + std::string(w[i + 1]) + "\"";
                return out;
            }
            (ttl ? encap.ttl : encap.dscp) = static_cast<uint8_t>(*value);
            any = true;
            ++i;
            continue;
        }
        rest += (rest.empty() ? "" : " ") + std::string(w[i]);
    }
    out.rest = rest;
    // Set only if a word was given, so a caller can tell "not mentioned" from the defaults. With
    // dscp 10 alone, ttl is the default 64.
    if (any) {
        out.encap = encap;
    }
    return out;
}

// Expects at least one direction bit: what is neither both nor rx is named tx.
std::string dirsName(uint32_t dirs)
{
    if (dirs == (ERSPAN_DP_RX | ERSPAN_DP_TX)) {
        return "both";
    }
    return dirs == ERSPAN_DP_RX ? "rx" : "tx";
}

}  // namespace erspan_agent
