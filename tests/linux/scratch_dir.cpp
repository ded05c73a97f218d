// SPDX-License-Identifier: Apache-2.0
// Making and removing a test's scratch directory.
#include "scratch_dir.h"

#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>

namespace netns_lab {

ScratchDir::ScratchDir()
{
    std::string pattern = "/tmp/erspan-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

ScratchDir::~ScratchDir()
{
    if (path_.empty()) {
        return;
    }
    umount2(bpffs().c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::agentArgs() const
{
    return {"--bpffs", bpffs(), "--lock-dir", lockDir()};
}

}  // namespace netns_lab
