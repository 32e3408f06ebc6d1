// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows port watch, under wine: a port entered in the registry's serial device map and
// taken out again, as a serial driver does when its adapter comes and goes, is told within a
// second.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/PortWatcher.h"

namespace lirandol {
namespace {

using namespace std::chrono_literals;
using Kind = PortEvent::Kind;

constexpr const wchar_t* kMap = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Each entry's value is named after its port, so that entries of tests running at once stay apart.
constexpr const wchar_t* kEntryPrefix = L"\\Device\\LirandolWatchTest";

class SerialMapEntry {
  public:
    explicit SerialMapEntry(const std::wstring& port) : entry_(kEntryPrefix + port) {
        HKEY key = nullptr;
        status_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, nullptr, REG_OPTION_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
        if (status_ == ERROR_SUCCESS) {
            status_ = RegSetValueExW(key, entry_.c_str(), 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(port.c_str()),
                                     static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
    }
    ~SerialMapEntry() { Remove(); }
    SerialMapEntry(const SerialMapEntry&) = delete;
    SerialMapEntry& operator=(const SerialMapEntry&) = delete;

    bool Made() const { return status_ == ERROR_SUCCESS; }
    void Remove() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, entry_.c_str());
            RegCloseKey(key);
        }
    }

  private:
    std::wstring entry_;
    LSTATUS status_ = ERROR_INVALID_FUNCTION;
};

TEST(RegistryPortWatch, APortEnteredAndTakenOutIsToldWithinASecond) {
    auto watcher = CreatePortWatcher({"COM42"});
    EXPECT_TRUE(watcher->Present().empty());

    const auto plugged = std::chrono::steady_clock::now();
    SerialMapEntry entry(L"COM42");
    ASSERT_TRUE(entry.Made());
    EXPECT_EQ(watcher->WaitForChanges(2s), (std::vector<PortEvent>{{Kind::Appeared, "COM42"}}));
    EXPECT_LT(std::chrono::steady_clock::now() - plugged, 1s);

    const auto pulled = std::chrono::steady_clock::now();
    entry.Remove();
    EXPECT_EQ(watcher->WaitForChanges(2s), (std::vector<PortEvent>{{Kind::Disappeared, "COM42"}}));
    EXPECT_LT(std::chrono::steady_clock::now() - pulled, 1s);
}

// Watches a name no other test enters: ctest may run the test above at the same time, over the
// same registry.
TEST(RegistryPortWatch, OtherPortsAreNotToldAndAWakeEndsTheWait) {
    auto watcher = CreatePortWatcher({"COM44"});
    SerialMapEntry other(L"COM43");
    ASSERT_TRUE(other.Made());
    EXPECT_TRUE(watcher->WaitForChanges(1500ms).empty());
    watcher->Wake();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(watcher->WaitForChanges(10s).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

}  // namespace
}  // namespace lirandol
