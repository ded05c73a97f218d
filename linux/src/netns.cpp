// SPDX-License-Identifier: Apache-2.0
// Entering a named network namespace with setns().
#include "erspan_linux/netns.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>

#include "erspan_linux/netlink.h"

namespace erspan_linux {
namespace {

// Moves the calling thread into a network namespace found by name under /run/netns. NetnsScope
// first holds the current namespace open, enters the named one, and goes back when it is
// destroyed, while enterNetns switches with no way back. Both refuse an empty name or one with a
// slash, then share this helper, which closes its descriptor whether or not setns() worked.
bool setNamespace(const std::string& path, const std::string& name, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "network namespace \"" + name + "\": " + errnoText(errno);
        return false;
    }
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    if (!entered) {
        // errno is read here, before close() can change it.
        error = "cannot enter network namespace \"" + name + "\": " + errnoText(errno);
    }
    ::close(fd);
    return entered;
}

std::string pathOf(const std::string& name)
{
    return "/run/netns/" + name;
}

}  // namespace

NetnsScope::NetnsScope(const std::string& name)
{
    // Taken before the switch, because the destructor needs it to return.
    home_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0) {
        error_ = "cannot hold the current network namespace: " + errnoText(errno);
        return;
    }
    if (name.empty() || name.find('/') != std::string::npos) {
        error_ = "network namespace \"" + name + "\": not a namespace name";
        return;
    }
    setNamespace(pathOf(name), name, error_);
}

NetnsScope::~NetnsScope()
{
    if (home_ >= 0) {
        (void)setns(home_, CLONE_NEWNET);
        ::close(home_);
    }
}

bool enterNetns(const std::string& name, std::string& error)
{
    if (name.empty() || name.find('/') != std::string::npos) {
        error = "network namespace \"" + name + "\": not a namespace name";
        return false;
    }
    return setNamespace(pathOf(name), name, error);
}

}  // namespace erspan_linux
