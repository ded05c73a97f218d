// SPDX-License-Identifier: Apache-2.0
// BIRD 2 run by hand inside a test's namespace: its own configuration,
// control socket and pid file in the test's scratch directory, stopped by
// its pid when the object goes (and killed with the test process, should
// that die first). Never a system service.
//
//   BirdDaemon bird(lab.switchNs(), scratch.path(), "protocol device {} ...");
//   bird.birdc("disable static1");
#ifndef ERSPAN_TESTS_LINUX_BIRD_DAEMON_H
#define ERSPAN_TESTS_LINUX_BIRD_DAEMON_H

#include <sys/types.h>

#include <string>

#include "netns_lab.h"

namespace netns_lab {

// Why BIRD cannot run here ("" when it can).
std::string birdUnavailable();

class BirdDaemon {
public:
    BirdDaemon(const std::string& ns, const std::string& dir, const std::string& config);
    ~BirdDaemon();
    BirdDaemon(const BirdDaemon&) = delete;
    BirdDaemon& operator=(const BirdDaemon&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // birdc on the daemon's socket, bounded in time.
    Output birdc(const std::string& command);

private:
    pid_t pid_ = -1;
    std::string socket_;
    std::string error_;
};

}  // namespace netns_lab

#endif
