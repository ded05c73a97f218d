// SPDX-License-Identifier: Apache-2.0
// Network namespaces by name, as `ip netns` makes them (/run/netns/NAME).
//
// Netlink sockets stay in the namespace they were opened in, so a caller
// enters a namespace only to open its sockets and may leave it afterwards.
// setns() changes the calling thread alone; the platform is single-threaded.
#ifndef ERSPAN_LINUX_NETNS_H
#define ERSPAN_LINUX_NETNS_H

#include <string>

namespace erspan_linux {

// The calling thread inside namespace name for the scope, back where it
// was after it. ok() false with the reason in error() when it could not go.
class NetnsScope {
public:
    explicit NetnsScope(const std::string& name);
    ~NetnsScope();
    NetnsScope(const NetnsScope&) = delete;
    NetnsScope& operator=(const NetnsScope&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    int home_ = -1;
    std::string error_;
};

// Moves the calling thread into the namespace for good; false with the reason.
bool enterNetns(const std::string& name, std::string& error);

}  // namespace erspan_linux

#endif
