// SPDX-License-Identifier: Apache-2.0
// erspanctl: asks a running erspan-agent, on its control socket.
//
//   erspanctl [-s PATH] [--json] COMMAND...
//
// Exit status: 0 done; 1 the agent refused (the reason on stderr); 2 a
// usage error, or no agent to talk to.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_protocol.h"
#include "render.h"

namespace {

// Bounds the whole answer, not each read. The error text divides it by 1000, so keep it a multiple
// of 1000 or the message will round down.
constexpr int kAnswerTimeoutMs = 10000;
// 64 * 2^20 = 67108864 bytes. The error in ask spells out 64 MiB, so change both together.
constexpr size_t kMaxAnswerBytes = 64u << 20;

// Returns the exit status for a usage error, so that main can print and leave in one return
// statement.
int usage(const std::string& why)
{
    if (!why.empty()) {
        std::fprintf(stderr, "erspanctl: %s\n", why.c_str());
    }
    std::fprintf(stderr, "usage: erspanctl [-s PATH] [--json] COMMAND...   (erspanctl help)\n");
    return 2;
}

void help()
{
    std::printf(
        "erspanctl [-s PATH] [--json] COMMAND...\n"
        "  -s PATH   the agent's control socket (default %s)\n"
        "  --json    the agent's answer as one JSON document "
        "(docs/erspan-agent.schema.json)\n\ncommands:\n",
        erspan_agent::kDefaultSocket);
    for (const erspan_agent::CommandRow& row : erspan_agent::commandTable()) {
        // The first character of args decides on the separating space, so a command without
        // arguments needs an empty string there, not a null pointer.
        const std::string words = std::string(row.words) + (*row.args ? " " : "") + row.args;
        const char* who =
            row.need == erspan_agent::Need::Change ? " (root or the socket's group)" : "";
        // A long command on a line of its own, its help below it.
        if (words.size() > 40) {
            // The empty string padded to 40 puts the help text in the same column as for the short
            // commands.
            std::printf("  %s\n  %-40s %s%s\n", words.c_str(), "", row.help, who);
        } else {
            std::printf("  %-40s %s%s\n", words.c_str(), row.help, who);
        }
    }
    std::printf(
        "\nexit status: 0 done, 1 refused (the reason on stderr), 2 usage or connection "
        "error\n");
}

// Sends the request and reads the whole answer; false with the reason.
bool ask(const std::string& path, const std::string& request, std::string& answer,
         std::string& error)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL, which the memcpy below copies too, so a path
    // exactly as long as sun_path is already refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "socket path too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Either call may fail, and the message is built before close, which could overwrite errno.
    // The descriptor is only closed if socket gave one.
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = "cannot reach the agent on " + path + ": " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    const std::string line = request + "\n";
    // MSG_NOSIGNAL turns a connection the agent has closed into an error return instead of a
    // SIGPIPE that would kill the program without a message. A partial send counts as failure.
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        error = std::string("sending the request: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    // Tells the agent that no more requests follow, while the reading side stays open for the
    // answer.
    shutdown(fd, SHUT_WR);
    // A steady clock, so setting the system time neither shortens nor stretches the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        // The time left is tested first because poll takes a negative timeout as waiting forever.
        // Each round gets only what remains: after 4 s of partial data, poll waits at most 6 s.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            error =
                "no answer from the agent within " + std::to_string(kAnswerTimeoutMs / 1000) + " s";
            close(fd);
            return false;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The answer has no length in front, so the end of the stream marks its end. An object
        // that was cut short then fails the parse in main.
        if (n <= 0) {
            break;
        }
        answer.append(buffer, static_cast<size_t>(n));
        // Tested after the append, so the string may exceed the limit by up to one buffer before
        // the answer is given up.
        if (answer.size() > kMaxAnswerBytes) {
            error = "the agent's answer is larger than 64 MiB";
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

}  // namespace

// Checks the command line completely before connecting, so a mistake in it costs no round trip to
// the agent. Then it sends one request and turns the status in the answer into the exit status.
int main(int argc, char** argv)
{
    std::string path = erspan_agent::kDefaultSocket;
    bool json = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options count only before the first command word. After it, even --json or -s is a word
        // of the command and goes into the request.
        if (words.empty() && (arg == "-s" || arg == "--socket")) {
            if (i + 1 >= argc) {
                return usage("-s needs a PATH");
            }
            path = argv[++i];
        } else if (words.empty() && arg == "--json") {
            json = true;
        } else if (words.empty() && (arg == "-h" || arg == "--help")) {
            help();
            // A lone "-" is not an option, hence the size test below; it is taken as a command
            // word.
            return 0;
        } else if (words.empty() && arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) {
        return usage("expected a command");
    }
    if (words.size() == 1 && words[0] == "help") {
        help();
        return 0;
    }
    size_t matched = 0;
    // Only whether some command matches matters here; the matched count is not used. The words go
    // to the agent as typed.
    if (erspan_agent::matchCommand(words, matched) == nullptr) {
        return usage("unknown command \"" + words[0] + "\"");
    }
    std::string request;
    for (const std::string& w : words) {
        // The request is one line, ended by the newline that ask adds, so a break inside a word
        // would end it early.
        if (w.find_first_of("\n\r") != std::string::npos) {
            return usage("a word of the command holds a line break");
        }
        request += (request.empty() ? "" : " ") + w;
    }
    if (request.size() > erspan_agent::kMaxRequestBytes) {
        return usage("the command is longer than " +
                     std::to_string(erspan_agent::kMaxRequestBytes) + " bytes");
    }
    std::string text;
    std::string error;
    if (!ask(path, request, text, error)) {
        std::fprintf(stderr, "erspanctl: %s\n", error.c_str());
        return 2;
    }
    // With exceptions off, bad JSON gives a discarded value, which is_object rejects below. The
    // ordered type keeps the agent's key order for both kinds of output.
    const nlohmann::ordered_json answer = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!answer.is_object() || !answer.contains("status")) {
        std::fprintf(stderr, "erspanctl: the agent's answer is not a document of its schema\n");
        return 2;
    }
    const std::string status = answer.value("status", "");
    // With --json the document is printed whatever the status; the rendered text appears only for
    // "done".
    if (json) {
        std::printf("%s\n", answer.dump().c_str());
    } else if (status == "done") {
        std::fputs(erspanctl::render(answer).c_str(), stdout);
    }
    if (status != "done" && !json) {  // with --json the reason is in the document
        std::fprintf(stderr, "erspanctl: %s: %s\n", status == "refused" ? "refused" : "error",
                     answer.value("reason", std::string("(no reason given)")).c_str());
    }
    // Only "refused" gives 1. Any other status but "done" gives 2, like a failed connection.
    if (status != "done") {
        return status == "refused" ? 1 : 2;
    }
    return 0;
}
