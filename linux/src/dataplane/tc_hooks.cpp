// SPDX-License-Identifier: Apache-2.0
// clsact hooks and our filters on them, through libbpf's tc calls.
#include "erspan_linux/tc_hooks.h"

#include <bpf/libbpf.h>
#include <net/if.h>

#include <cerrno>
#include <cstring>

namespace erspan_linux {
namespace {

bpf_tc_attach_point pointOf(TcDir dir)
{
    return dir == TcDir::Ingress ? BPF_TC_INGRESS : BPF_TC_EGRESS;
}

bpf_tc_hook hookOf(uint32_t ifIndex, bpf_tc_attach_point point)
{
    bpf_tc_hook hook{};
    hook.sz = sizeof(hook);
    hook.ifindex = static_cast<int>(ifIndex);
    hook.attach_point = point;
    return hook;
}

bpf_tc_opts ourPlace()
{
    bpf_tc_opts opts{};
    opts.sz = sizeof(opts);
    opts.handle = TcHooks::kHandle;
    opts.priority = TcHooks::kPriority;
    return opts;
}

// The kernel's refusals we expect (a qdisc already there, no qdisc to ask)
// say nothing; the errors we report carry their own text.
class QuietLibbpf {
public:
    QuietLibbpf() : previous_(libbpf_set_print(nullptr)) {}
    ~QuietLibbpf() { libbpf_set_print(previous_); }
    QuietLibbpf(const QuietLibbpf&) = delete;
    QuietLibbpf& operator=(const QuietLibbpf&) = delete;

private:
    libbpf_print_fn_t previous_;
};

std::string describe(uint32_t ifIndex, TcDir dir, const char* what, int err)
{
    char name[IF_NAMESIZE] = {};
    const char* dev = if_indextoname(ifIndex, name);
    return std::string("dev ") + (dev != nullptr ? dev : std::to_string(ifIndex)) + " " +
           tcDirName(dir) + ": " + what + ": " + std::strerror(-err);
}

}  // namespace

const char* tcDirName(TcDir dir)
{
    return dir == TcDir::Ingress ? "ingress" : "egress";
}

int TcHooks::acquire(uint32_t ifIndex, TcDir dir, std::string& error)
{
    Hook& hook = refs_[{ifIndex, dir}];
    if (hook.refs > 0) {
        ++hook.refs;
        return 0;
    }
    // clsact is one qdisc for both directions; it may be ours already, or
    // someone else's (then it stays when we go).
    bool created = false;
    for (const auto& [key, other] : refs_) {
        if (key.first == ifIndex && other.refs > 0 && other.createdQdisc) {
            created = true;
        }
    }
    bpf_tc_hook qdisc = hookOf(ifIndex, pointOf(dir));
    int err = 0;
    {
        const QuietLibbpf quiet;
        err = bpf_tc_hook_create(&qdisc);
    }
    if (err == 0) {
        created = true;
    } else if (err != -EEXIST) {
        refs_.erase({ifIndex, dir});
        error = describe(ifIndex, dir, "clsact qdisc", err);
        return err;
    }
    bpf_tc_opts opts = ourPlace();
    opts.prog_fd = progFd_[dir == TcDir::Ingress ? 0 : 1];
    err = bpf_tc_attach(&qdisc, &opts);
    if (err != 0) {
        if (created && err != -EEXIST) {
            bpf_tc_hook whole =
                hookOf(ifIndex, static_cast<bpf_tc_attach_point>(BPF_TC_INGRESS | BPF_TC_EGRESS));
            bpf_tc_hook_destroy(&whole);
        }
        refs_.erase({ifIndex, dir});
        error = describe(ifIndex, dir,
                         err == -EEXIST ? "a filter is already in our place (another agent?)"
                                        : "attaching the mirror program",
                         err);
        return err;
    }
    hook.refs = 1;
    hook.createdQdisc = created;
    return 0;
}

void TcHooks::release(uint32_t ifIndex, TcDir dir)
{
    const auto it = refs_.find({ifIndex, dir});
    if (it == refs_.end() || --it->second.refs > 0) {
        return;
    }
    const bool created = it->second.createdQdisc;
    refs_.erase(it);
    bpf_tc_hook hook = hookOf(ifIndex, pointOf(dir));
    const bpf_tc_opts opts = ourPlace();
    {
        const QuietLibbpf quiet;
        bpf_tc_detach(&hook, &opts);  // gone with its interface: nothing to do
    }
    bool otherDirection = false;
    for (const auto& [key, other] : refs_) {
        otherDirection = otherDirection || key.first == ifIndex;
    }
    if (created && !otherDirection) {
        bpf_tc_hook whole =
            hookOf(ifIndex, static_cast<bpf_tc_attach_point>(BPF_TC_INGRESS | BPF_TC_EGRESS));
        const QuietLibbpf quiet;
        bpf_tc_hook_destroy(&whole);
    }
}

void TcHooks::releaseAll()
{
    while (!refs_.empty()) {
        auto it = refs_.begin();
        it->second.refs = 1;
        release(it->first.first, it->first.second);
    }
}

std::vector<std::string> TcHooks::sweepStale()
{
    std::vector<std::string> swept;
    const QuietLibbpf quiet;
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr) {
        return swept;
    }
    for (const struct if_nameindex* n = names; n->if_index != 0; ++n) {
        for (const TcDir dir : {TcDir::Ingress, TcDir::Egress}) {
            bpf_tc_hook hook = hookOf(n->if_index, pointOf(dir));
            bpf_tc_opts opts = ourPlace();
            if (bpf_tc_query(&hook, &opts) != 0) {
                continue;
            }
            const bpf_tc_opts place = ourPlace();
            if (bpf_tc_detach(&hook, &place) == 0) {
                swept.push_back(std::string(n->if_name) + " " + tcDirName(dir));
            }
        }
    }
    if_freenameindex(names);
    return swept;
}

}  // namespace erspan_linux

namespace erspan_linux {

void TcHooks::reconcile(const std::map<std::pair<uint32_t, TcDir>, uint32_t>& wanted,
                        std::vector<std::string>& notes)
{
    struct if_nameindex* names = if_nameindex();
    std::map<std::pair<uint32_t, TcDir>, std::string> present;
    {
        const QuietLibbpf quiet;
        for (const struct if_nameindex* n = names; n != nullptr && n->if_index != 0; ++n) {
            for (const TcDir dir : {TcDir::Ingress, TcDir::Egress}) {
                bpf_tc_hook hook = hookOf(n->if_index, pointOf(dir));
                bpf_tc_opts opts = ourPlace();
                if (bpf_tc_query(&hook, &opts) == 0) {
                    present[{n->if_index, dir}] = std::string(n->if_name) + " " + tcDirName(dir);
                }
            }
        }
    }
    if (names != nullptr) {
        if_freenameindex(names);
    }
    for (const auto& [place, name] : present) {
        bpf_tc_hook hook = hookOf(place.first, pointOf(place.second));
        const auto want = wanted.find(place);
        if (want == wanted.end() || want->second == 0) {
            const bpf_tc_opts opts = ourPlace();
            const QuietLibbpf quiet;
            bpf_tc_detach(&hook, &opts);
            notes.push_back("removed a mirror filter nothing uses any more on " + name);
            continue;
        }
        bpf_tc_opts opts = ourPlace();
        opts.prog_fd = progFd_[place.second == TcDir::Ingress ? 0 : 1];
        opts.flags = BPF_TC_F_REPLACE;
        if (bpf_tc_attach(&hook, &opts) != 0) {
            notes.push_back("could not take over the mirror filter on " + name);
            continue;
        }
        // Taken over: whoever made the qdisc, it is the data plane's now.
        refs_[place] = Hook{want->second, true};
    }
    for (const auto& [place, count] : wanted) {
        if (count == 0 || refs_.count(place) != 0) {
            continue;
        }
        std::string error;
        if (acquire(place.first, place.second, error) != 0) {
            notes.push_back(error);
            continue;
        }
        refs_[place].refs = count;
    }
}

}  // namespace erspan_linux
