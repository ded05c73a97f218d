// SPDX-License-Identifier: Apache-2.0
// Running erspanctl.
#include "erspanctl_run.h"

namespace netns_lab {

// Builds and runs one erspanctl command line against the agent's socket; json() goes through
// run(), so its answers are kept as well.
Output Erspanctl::run(const std::string& command, const std::string& asUser)
{
    const std::string prefix =
        asUser.empty() ? ""
                       : "setpriv --reuid=" + asUser + " --regid=" + asUser + " --clear-groups ";
    Output out = netns_lab::run(prefix + ERSPANCTL_PATH + " -s " + socket_ + " " + command);
    // Only a first line that opens an object is kept: an answer of {} followed by more lines is
    // stored as {}.
    if (command.rfind("--json", 0) == 0 && !out.text.empty() && out.text[0] == '{') {
        answers_.push_back(out.text.substr(0, out.text.find('\n')));
    }
    return out;
}

nlohmann::json Erspanctl::json(const std::string& command)
{
    const Output out = run("--json " + command);
    return nlohmann::json::parse(out.text.substr(0, out.text.find('\n')), nullptr, false);
}

}  // namespace netns_lab
