// SPDX-License-Identifier: GPL-3.0-or-later
// What a production line's scripts act on without reading Russian: each --json error object's
// "kind" and "os_error", against ports that are no simulator's (a name with no device behind it,
// a plain pseudo-terminal another program holds, one whose far end goes mid-run), the same in
// the modes that meet the port one way or another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/DeviceFrame.h"
#include "tests/cli/PtyPeer.h"
#include "tests/support/ChildProcess.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Strings = std::vector<std::string>;

// The error objects of standard output: a failed probe, or a run an error ended.
std::vector<json> ErrorObjects(const std::string& out) {
    std::vector<json> errors;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const json object = json::parse(line);
        if (object.contains("error")) {
            errors.push_back(object);
        }
    }
    return errors;
}

TEST(CliErrorKinds, EachErrorObjectNamesItsKindAndTheSystemsCode) {
    PtyPeer held;
    // Another program holds the port: this test, with a descriptor of its own.
    const int holder = ::open(held.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    PtyPeer pulled;
    pulled.AnswerEachOpen(
        std::vector<std::uint8_t>(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end()),
        test::kAnswerDelay);
    pulled.HangUpAfter(10 * 5);  // ten frames, then the adapter is pulled out

    struct Case {
        const char* name;
        Strings arguments;
        std::string kind;
        json osError;  // the number, or null
    };
    const std::vector<Case> cases = {
        {"no such device, search",
         {"find", "--all", "--ports", "/dev/lirandol-no-such-port"},
         "not_found",
         ENOENT},
        {"no such device, run",
         {"program", "--port", "/dev/lirandol-no-such-port"},
         "not_found",
         ENOENT},
        {"held by another program", {"find", "--all", "--ports", held.PortName()}, "busy", EBUSY},
        {"pulled out mid-run",
         {"program", "--all", "--ports", pulled.PortName()},
         "device_gone",
         EIO},
    };
    for (const Case& c : cases) {
        Strings arguments = c.arguments;
        arguments.push_back("--json");
        ChildProcess tool(LIRANDOL_CLI_PATH, arguments);
        const ChildEnding ending = tool.Finish();
        EXPECT_EQ(ending.status, 3) << c.name << "\n" << ending.out << ending.err;
        const std::vector<json> errors = ErrorObjects(ending.out);
        ASSERT_EQ(errors.size(), 1U) << c.name << "\n" << ending.out;
        EXPECT_EQ(errors[0].at("kind"), c.kind) << c.name << ": " << errors[0].dump();
        EXPECT_EQ(errors[0].at("os_error"), c.osError) << c.name << ": " << errors[0].dump();
        EXPECT_FALSE(errors[0].at("error").get<std::string>().empty()) << c.name;
    }
    ::close(holder);
}

}  // namespace
}  // namespace lirandol::test
