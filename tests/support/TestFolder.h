// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of the running test's own, for the files and device trees a test lays out.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace lirandol::test {

// Makes an empty folder under the system's temporary folder (its real path, links resolved) and
// returns it; the test removes it when done. Its name holds `prefix`, the process id and the
// running test's name, so that tests running at once, in this build or another, never share one.
inline std::filesystem::path MakeTestFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::canonical(fs::temp_directory_path()) /
                            (prefix + "-" + std::to_string(::getpid()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

}  // namespace lirandol::test
