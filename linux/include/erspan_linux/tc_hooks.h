// SPDX-License-Identifier: Apache-2.0
// The data plane's filters on the interfaces' clsact qdiscs, counted per
// (interface, direction): a source port takes the ingress program for rx and
// the egress program for tx; an out port takes the egress program, which
// also encapsulates. A filter stays while anything still needs it.
//
// Our filters sit at one fixed handle and priority, so a second one is
// refused by the kernel instead of doubled, and a stale one (an agent that
// was killed) is found again by its place. A clsact qdisc is removed on
// release only when we created it.
#ifndef ERSPAN_LINUX_TC_HOOKS_H
#define ERSPAN_LINUX_TC_HOOKS_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace erspan_linux {

enum class TcDir : uint8_t { Ingress, Egress };

class TcHooks {
public:
    // The handle and priority of every filter we add.
    static constexpr uint32_t kHandle = 0xE5;
    static constexpr uint32_t kPriority = 0xE5;

    TcHooks(int ingressProgFd, int egressProgFd) : progFd_{ingressProgFd, egressProgFd} {}
    ~TcHooks() { releaseAll(); }
    TcHooks(const TcHooks&) = delete;
    TcHooks& operator=(const TcHooks&) = delete;

    // 0, or a negative errno with error set ("dev 3 egress: ...").
    int acquire(uint32_t ifIndex, TcDir dir, std::string& error);
    void release(uint32_t ifIndex, TcDir dir);
    void releaseAll();
    bool attached(uint32_t ifIndex, TcDir dir) const { return refs_.count({ifIndex, dir}) != 0; }

    // Filters of ours that nobody holds (left by an agent that did not stop):
    // removed; the interfaces' names are returned.
    static std::vector<std::string> sweepStale();

    // A warm start: the filters of ours already in place are taken over
    // (their program swapped for ours in one step, so no frame goes
    // uncopied) where wanted says how many users each has; the others are
    // removed, and wanted ones that are missing added. What was done, in notes.
    void reconcile(const std::map<std::pair<uint32_t, TcDir>, uint32_t>& wanted,
                   std::vector<std::string>& notes);
    // A warm stop: every filter stays where it is, none is ours to remove.
    void forgetAll() { refs_.clear(); }

private:
    struct Hook {
        uint32_t refs = 0;
        bool createdQdisc = false;
    };
    int progFd_[2];
    std::map<std::pair<uint32_t, TcDir>, Hook> refs_;
};

const char* tcDirName(TcDir dir);

}  // namespace erspan_linux

#endif
