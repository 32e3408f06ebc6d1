// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli with few descriptors to spare (RLIMIT_NOFILE lowered for it alone) and with the
// user's inotify instances used up: whatever could not be made is named, with the system's reason
// in Russian, beside its --json error and the summary, and where a port was concerned with that
// port's journal row. Never a message of the Windows registry, never an English reason.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/DeviceFrame.h"
#include "tests/cli/CrlfLines.h"
#include "tests/cli/JsonObjects.h"
#include "tests/cli/PtyPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolder.h"

namespace lirandol::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using Strings = std::vector<std::string>;

const std::string kNoDescriptor = "(Слишком много открытых файлов)";
const std::string kWatchFailed = "Не удалось следить за подключением портов";

// What every such ending has: one error object with the system's code for the shortage, and the
// summary last with the tool's exit status.
void ExpectErrorAndSummary(const ChildEnding& ending, int osError, const std::string& kind) {
    const std::vector<json> objects = JsonObjects(ending.out);
    ASSERT_GE(objects.size(), 2U) << ending.out;
    std::size_t errors = 0;
    for (const json& object : objects) {
        if (object.contains("os_error") && object.at("os_error") == osError) {
            ++errors;
            EXPECT_EQ(object.at("kind"), kind.empty() ? json(nullptr) : json(kind)) << object;
            EXPECT_THAT(object.at("error").get<std::string>(), HasSubstr(kNoDescriptor)) << object;
        }
    }
    EXPECT_EQ(errors, 1U) << ending.out;
    EXPECT_EQ(objects.back().at("event"), "summary");
    EXPECT_EQ(objects.back().at("exit"), ending.status);
}

class CliDescriptorLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = MakeTestFolder("lirandol-cli-descriptors");
        peer_.AnswerEachOpen(
            std::vector<std::uint8_t>(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end()),
            test::kAnswerDelay);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> JournalRows(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return {};
        }
        std::vector<std::string> lines = cli::CrlfLines({std::istreambuf_iterator<char>(in), {}});
        if (!lines.empty()) {
            lines.erase(lines.begin());
        }
        return lines;
    }

    fs::path dir_;
    PtyPeer peer_;
};

// How an ending under a limit on descriptors names what failed.
enum class Failed { SignalsThread, Journal, Watch, Port };

Failed WhatFailed(const ChildEnding& ending, const std::string& port) {
    if (ending.err.starts_with("lirandol-cli: Журнал ")) {
        return Failed::Journal;
    }
    if (ending.err.starts_with(kWatchFailed)) {
        return Failed::Watch;
    }
    // Station mode tells a port's error among its events alone.
    if (ending.err.starts_with(port + ": ") ||
        ending.out.find("\"kind\":\"open_failed\"") != std::string::npos) {
        return Failed::Port;
    }
    return Failed::SignalsThread;
}

// What every such ending has beside its text: its error object (with the system's code where it
// has one) and the summary last, and a port's journal row where the failure was a port's.
void ExpectTheEndingsRecords(const ChildEnding& ending, const std::string& port,
                             const std::vector<std::string>& rows) {
    switch (WhatFailed(ending, port)) {
        case Failed::SignalsThread:
            EXPECT_EQ(ending.err,
                      "Не удалось запустить поток, ждущий сигналов. " + kNoDescriptor + "\n");
            EXPECT_EQ(ending.status, 3);
            ExpectErrorAndSummary(ending, EMFILE, "");
            break;
        case Failed::Journal: {
            // The journal's own error carries no code: its reason is in its text.
            EXPECT_EQ(ending.status, 2);
            EXPECT_THAT(ending.err, HasSubstr(": не открывается: Слишком много открытых файлов"));
            const std::vector<json> objects = JsonObjects(ending.out);
            ASSERT_EQ(objects.size(), 2U) << ending.out;
            EXPECT_EQ(objects[0].at("event"), "error");
            EXPECT_THAT(objects[0].at("error").get<std::string>(), HasSubstr("Журнал "));
            EXPECT_EQ(objects[1].at("event"), "summary");
            EXPECT_EQ(objects[1].at("exit"), 2);
            break;
        }
        case Failed::Watch:
            EXPECT_EQ(ending.err, kWatchFailed + ". " + kNoDescriptor + "\n");
            EXPECT_EQ(ending.status, 3);
            ExpectErrorAndSummary(ending, EMFILE, "port_list_failed");
            EXPECT_EQ(JsonObjects(ending.out).back().at("watch"), true);
            break;
        case Failed::Port:
            ExpectErrorAndSummary(ending, EMFILE, "open_failed");
            ASSERT_EQ(rows.size(), 1U);
            EXPECT_THAT(rows[0], HasSubstr("," + port + ",,"));
            EXPECT_THAT(rows[0], HasSubstr(kNoDescriptor));
            break;
    }
}

// From too few descriptors for the signals' thread up to too few for the port's own: each ending
// names what failed, and a port's error has its journal row.
TEST_F(CliDescriptorLimit, ProgramOnOnePortNamesWhatCouldNotBeMade) {
    const std::string port = peer_.PortName();
    std::vector<Failed> seen;
    for (unsigned limit = 4; limit <= 8; ++limit) {
        SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
        const std::string journal = (dir_ / ("limit-" + std::to_string(limit) + ".csv")).string();
        ChildOptions options;
        options.maxOpenFiles = limit;
        ChildProcess tool(LIRANDOL_CLI_PATH,
                          {"program", "--json", "--port", port, "--journal", journal}, options);
        const ChildEnding ending = tool.Finish();
        EXPECT_THAT(ending.err, Not(HasSubstr("реестр")));
        ExpectTheEndingsRecords(ending, port, JournalRows(journal));
        if (WhatFailed(ending, port) == Failed::Port) {
            EXPECT_EQ(ending.status, 3);
            EXPECT_TRUE(ending.err.starts_with(port + ": ")) << ending.err;
        }
        seen.push_back(WhatFailed(ending, port));
    }
    EXPECT_THAT(seen, ::testing::Contains(Failed::SignalsThread));
    EXPECT_THAT(seen, ::testing::Contains(Failed::Port));
}

// Station mode: its watch of ports, then its first probe (the station goes on after a port's
// error, and is stopped once it is told).
TEST_F(CliDescriptorLimit, TheStationNamesItsWatchOfPortsOrThePortItCouldNotOpen) {
    const std::string port = peer_.PortName();
    std::vector<Failed> seen;
    for (unsigned limit = 4; limit <= 9; ++limit) {
        SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
        const std::string journal = (dir_ / ("station-" + std::to_string(limit) + ".csv")).string();
        ChildOptions options;
        options.maxOpenFiles = limit;
        ChildProcess tool(LIRANDOL_CLI_PATH,
                          {"program", "--watch", "--json", "--ports", port, "--journal", journal},
                          options);
        if (tool.WaitForText("\"kind\":\"open_failed\"", 1, 10s)) {
            tool.Signal(SIGINT);
        }
        const ChildEnding ending = tool.Finish();
        EXPECT_THAT(ending.err, Not(HasSubstr("реестр")));
        ExpectTheEndingsRecords(ending, port, JournalRows(journal));
        seen.push_back(WhatFailed(ending, port));
    }
    EXPECT_THAT(seen, ::testing::Contains(Failed::Watch));
    EXPECT_THAT(seen, ::testing::Contains(Failed::Port));
}

// Holds every inotify instance the system allows a user, as that user, until destroyed.
class InotifyInstancesUsedUp {
  public:
    explicit InotifyInstancesUsedUp(uid_t user) {
        int ready[2];
        int done[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            if (::setgid(user) != 0 || ::setuid(user) != 0) {
                ::_exit(1);
            }
            while (::inotify_init1(IN_CLOEXEC) >= 0) {
            }
            const char outcome = errno == EMFILE ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &outcome, 1);
            char ignored = 0;
            [[maybe_unused]] const ssize_t waited = ::read(done[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char outcome = 'n';
        usedUp_ = ::read(ready[0], &outcome, 1) == 1 && outcome == 'y';
        ::close(ready[0]);
    }
    ~InotifyInstancesUsedUp() {
        if (done_ >= 0) {
            ::close(done_);
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
        }
    }
    InotifyInstancesUsedUp(const InotifyInstancesUsedUp&) = delete;
    InotifyInstancesUsedUp& operator=(const InotifyInstancesUsedUp&) = delete;
    bool UsedUp() const { return usedUp_; }

  private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool usedUp_ = false;
};

TEST_F(CliDescriptorLimit, AStationWhoseUserHasNoInotifyInstanceLeftSaysWhichLimitItMet) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "using up a user's inotify instances needs a user of the test's own (root)";
    }
    // A user no other test runs as, so that only this test's instances count.
    const uid_t user = 61000 + static_cast<uid_t>(::getpid() % 4000);
    const InotifyInstancesUsedUp instances(user);
    ASSERT_TRUE(instances.UsedUp());
    const SharedCopy cli(LIRANDOL_CLI_PATH);
    ChildOptions options;
    options.user = user;
    ChildProcess tool(cli.Path(), {"program", "--watch", "--json", "--ports", peer_.PortName()},
                      options);
    const ChildEnding ending = tool.Finish();
    EXPECT_EQ(ending.status, 3);
    EXPECT_EQ(ending.err, kWatchFailed +
                              ": у пользователя исчерпаны экземпляры inotify, предел "
                              "fs.inotify.max_user_instances. " +
                              kNoDescriptor + "\n");
    ExpectErrorAndSummary(ending, EMFILE, "port_list_failed");
}

}  // namespace
}  // namespace lirandol::test
