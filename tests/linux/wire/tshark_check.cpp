// SPDX-License-Identifier: Apache-2.0
// Running tshark -T fields and reading its columns. Every field is asked
// for all its occurrences (joined with ';'): the outer IP layer is the first
// of its family, the mirrored frame's Ethernet layer the second.
#include "tshark_check.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

// Runs tshark on a pcap file and turns its text output into one TsharkFrame per printed line.
// tsharkErspan checks that the programs exist, builds the command from tsharkFields, and has
// runCapturing collect both output streams. It then splits the text into lines and columns, which
// readRow picks apart by the Column positions. The field list and the enum therefore have to stay
// in the same order. A failed run or a row of the wrong width ends the reading with an error text.
extern char** environ;

namespace erspan_wire {
namespace {

// Positions in a printed row, in the order of tsharkFields. A new field needs an entry at the same
// place in both lists; kColumns, being last, is the count that each row is checked against.
enum Column : size_t {
    kProtocols,
    kVersion,
    kVlan,
    kCos,
    kEncap,
    kTruncated,
    kSpanId,
    kIndex,
    kSequence,
    kGreProto,
    kIpSrc,
    kIpDst,
    kIp6Src,
    kIp6Dst,
    kTtl,
    kHopLimit,
    kDscp,
    kDscp6,
    kDf,
    kIpId,
    kChecksum,
    kVlanId,
    kEthSrc,
    kEthDst,
    kColumns
};

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // Empty PATH entries are passed over, so the current directory is not searched through
        // them.
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by)) {
        parts.push_back(part);
    }
    // getline gives no final part after a closing separator, so it is added here: "a,b," yields
    // "a", "b" and "". Without it a row whose last field is empty would come out one column short.
    // Empty text yields no parts at all.
    if (!text.empty() && text.back() == by) {
        parts.push_back("");
    }
    return parts;
}

// The n-th occurrence (0 first) of a field's value, "" when fewer.
std::string occurrence(const std::string& field, size_t n)
{
    const std::vector<std::string> all = split(field, ';');
    return n < all.size() ? all[n] : "";
}

std::optional<uint64_t> number(const std::string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    // Base 0 takes decimal and 0x forms alike, so "0x88be" reads as 35006. Text with anything left
    // over after the number counts as not shown.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

// The outer IP family from frame.protocols: the first ip or ipv6 layer.
bool outerIsIpv6(const std::string& protocols)
{
    for (const std::string& layer : split(protocols, ':')) {
        if (layer == "ip" || layer == "ipv6") {
            return layer == "ipv6";
        }
    }
    return false;
}

TsharkFrame readRow(const std::vector<std::string>& col)
{
    TsharkFrame f;
    f.protocols = col[kProtocols];
    auto first = [&](Column c) { return number(occurrence(col[c], 0)); };
    f.version = first(kVersion);
    f.vlan = first(kVlan);
    f.cos = first(kCos);
    f.encap = first(kEncap);
    f.truncated = first(kTruncated);
    f.spanId = first(kSpanId);
    f.index = first(kIndex);
    f.sequence = first(kSequence);
    f.greProtocol = first(kGreProto);
    // The family picks which columns are read, because a mirrored frame may hold an IP header of
    // the other family whose values would show up there.
    const bool v6 = outerIsIpv6(f.protocols);
    f.src = occurrence(col[v6 ? kIp6Src : kIpSrc], 0);
    f.dst = occurrence(col[v6 ? kIp6Dst : kIpDst], 0);
    f.ttl = first(v6 ? kHopLimit : kTtl);
    f.dscp = first(v6 ? kDscp6 : kDscp);
    // These stay nullopt for an outer IPv6 header; a value in those columns could then only come
    // from a header further in.
    if (!v6) {
        f.df = first(kDf);
        f.ipv4Id = first(kIpId);
        f.ipv4ChecksumStatus = first(kChecksum);
    }
    f.outerVlanId = first(kVlanId);
    // Occurrence 0 is the outer Ethernet header, so 1 is the mirrored frame's. With just one
    // Ethernet layer the result is "".
    f.innerSrc = occurrence(col[kEthSrc], 1);
    f.innerDst = occurrence(col[kEthDst], 1);
    return f;
}

// Runs argv with stdout and stderr read to their end; the exit status.
int runCapturing(std::vector<std::string> argv, std::string& out, std::string& err)
{
    int outPipe[2];
    int errPipe[2];
    // With close-on-exec the child keeps just the copies made by dup2 below, not the pipe ends
    // themselves.
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        return -1;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write ends, or the reads below would never reach end of file
    // after the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    // posix_spawnp returns an error number on failure; there is then nothing to read and the loop
    // is skipped.
    int open = spawned == 0 ? 2 : 0;
    // Both pipes are served in one loop: reading one to its end first could leave the child
    // blocked on the other once that pipe is full.
    while (open > 0 && poll(fds, 2, -1) > 0) {  // timeout(1) bounds the child
        for (size_t i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(n));
            } else {
                // End of file and a read error both retire the pipe. poll ignores a negative
                // descriptor, so the other one can go on alone.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Closes what the loop left open, which happens when the spawn or poll failed.
    for (pollfd& p : fds) {
        if (p.fd >= 0) {
            close(p.fd);
        }
    }
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    // A child ended by a signal has no exit status and is reported as -1, like a failure to start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const std::vector<std::string>& tsharkFields()
{
    static const std::vector<std::string> fields = {
        "frame.protocols", "erspan.version",  "erspan.vlan",
        "erspan.cos",      "erspan.encap",    "erspan.truncated",
        "erspan.spanid",   "erspan.index",    "gre.sequence_number",
        "gre.proto",       "ip.src",          "ip.dst",
        "ipv6.src",        "ipv6.dst",        "ip.ttl",
        "ipv6.hlim",       "ip.dsfield.dscp", "ipv6.tclass.dscp",
        "ip.flags.df",     "ip.id",           "ip.checksum.status",
        "vlan.id",         "eth.src",         "eth.dst"};
    return fields;
}

TsharkResult tsharkErspan(const std::string& pcapPath)
{
    TsharkResult result;
    if (!onPath("tshark") || !onPath("timeout")) {
        result.reason = "tshark (Debian package tshark) is not installed";
        return result;
    }
    result.available = true;
    // The separators must match the parsing: a comma between fields, a semicolon between
    // occurrences of one field, and no quotes. Checksum checking is switched on so that the status
    // column carries a verdict.
    std::vector<std::string> argv = {
        "timeout", "20",           "tshark", "-n",           "-o", "ip.check_checksum:TRUE",
        "-r",      pcapPath,       "-T",     "fields",       "-E", "separator=,",
        "-E",      "occurrence=a", "-E",     "aggregator=;", "-E", "quote=n"};
    for (const std::string& field : tsharkFields()) {
        argv.push_back("-e");
        argv.push_back(field);
    }
    std::string out;
    std::string err;
    const int status = runCapturing(argv, out, err);
    if (status != 0) {
        result.error = "tshark exited with " + std::to_string(status) + ": " + err;
        return result;
    }
    for (const std::string& line : split(out, '\n')) {
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string> columns = split(line, ',');
        // readRow indexes the columns without checking, so a row of any other width must stop
        // here. Frames read before it stay in the result.
        if (columns.size() != kColumns) {
            result.error = "tshark printed " + std::to_string(columns.size()) + " columns, not " +
                           std::to_string(kColumns) + ": " + line;
            return result;
        }
        result.frames.push_back(readRow(columns));
    }
    return result;
}

}  // namespace erspan_wire
