// SPDX-License-Identifier: Apache-2.0
// FRR run by hand inside a test's namespace: zebra first, then the daemons
// named (staticd, bgpd), each with its configuration, vty socket, zebra
// socket and pid file in a private directory. As root FRR's daemons run
// only as FRR's own user (-u frr -g frr), so the directory belongs to it.
// They are stopped by pid when the object goes, and killed with the test
// process should that die first. Never a system service.
//
//   FrrDaemons frr(lab.switchNs(), {{"staticd", "ip route 10.8.0.0/16 10.1.0.1\n"}});
//   frr.vtysh({"configure terminal", "no ip route 10.8.0.0/16 10.1.0.1"});
#ifndef ERSPAN_TESTS_LINUX_FRR_DAEMONS_H
#define ERSPAN_TESTS_LINUX_FRR_DAEMONS_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "netns_lab.h"

namespace netns_lab {

// Why FRR cannot run here ("" when it can).
std::string frrUnavailable();

class FrrDaemons {
public:
    // daemons: (name, configuration) in start order, after zebra's.
    FrrDaemons(const std::string& ns,
               const std::vector<std::pair<std::string, std::string>>& daemons);
    ~FrrDaemons();
    FrrDaemons(const FrrDaemons&) = delete;
    FrrDaemons& operator=(const FrrDaemons&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // vtysh on the daemons' sockets, one -c per command, bounded in time.
    Output vtysh(const std::vector<std::string>& commands);

private:
    bool start(const std::string& ns, const std::string& name, const std::string& config);
    std::string dir_;
    std::vector<pid_t> pids_;
    std::string error_;
};

}  // namespace netns_lab

#endif
