// SPDX-License-Identifier: Apache-2.0
// Handing the lines to the schema checker.
#include "json_schema_check.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "netns_lab.h"

namespace netns_lab {

::testing::AssertionResult followTheAgentSchema(const std::vector<std::string>& lines)
{
    // mkstemp writes the final name over the X's, so this must be a writable array. The descriptor
    // is closed at once because the stream opens the file by name.
    char name[] = "/tmp/erspan-agent-json-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        return ::testing::AssertionFailure() << "no scratch file for the lines";
    }
    close(fd);
    {
        // The block ends the stream before the checker starts, so every line is flushed to the
        // file.
        std::ofstream out(name);
        for (const std::string& line : lines) {
            out << line << "\n";
        }
    }
    const Output checked = run(std::string("python3 ") + ERSPAN_AGENT_JSON_CHECK + " " +
                               ERSPAN_AGENT_SCHEMA + " " + name);
    unlink(name);
    if (checked.status != 0) {
        return ::testing::AssertionFailure() << checked.text;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace netns_lab
