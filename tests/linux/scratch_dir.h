// SPDX-License-Identifier: Apache-2.0
// A directory of the test's own under /tmp for an agent's bpffs and lock:
// whatever the agent mounted there (it mounts a BPF file system on a
// directory that is none) is unmounted and the directory removed when the
// test ends, also when the agent was killed before it could clean up.
#ifndef ERSPAN_TESTS_LINUX_SCRATCH_DIR_H
#define ERSPAN_TESTS_LINUX_SCRATCH_DIR_H

#include <string>
#include <vector>

namespace netns_lab {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string bpffs() const { return path_ + "/bpffs"; }
    std::string lockDir() const { return path_ + "/lock"; }
    // The agent's options that keep its data plane in here.
    std::vector<std::string> agentArgs() const;

private:
    std::string path_;
};

}  // namespace netns_lab

#endif
