// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows watch of serial ports: a change notification on the registry's device map, where
// the serial drivers enter each port they add and remove it again when its device goes.
#include <windows.h>

#include <algorithm>

#include "link/ComPortList.h"
#include "link/EComPort.h"
#include "link/PortWatcher.h"

namespace lirandol {

namespace {

class RegistryChangeSignal final : public PortChangeSignal {
  public:
    RegistryChangeSignal() {
        // DEVICEMAP and not SERIALCOMM itself: that key is missing while no port is installed.
        const LSTATUS status =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP", 0, KEY_NOTIFY, &key_);
        changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (status != ERROR_SUCCESS || changed_ == nullptr || wake_ == nullptr) {
            const int error = status != ERROR_SUCCESS ? static_cast<int>(status)
                                                      : static_cast<int>(GetLastError());
            Close();
            throw EComPort(ComError::Registry, error);
        }
        Arm();
    }
    ~RegistryChangeSignal() override { Close(); }

    Outcome Wait(std::chrono::milliseconds timeout) override {
        const HANDLE handles[] = {changed_, wake_};
        const DWORD result =
            WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(timeout.count()));
        if (result == WAIT_OBJECT_0) {
            Arm();  // a notification fires once; the next change needs a new one
            return Outcome::Changed;
        }
        return result == WAIT_OBJECT_0 + 1 ? Outcome::Woken : Outcome::TimedOut;
    }

    void Wake() override { SetEvent(wake_); }

  private:
    void Arm() {
        const LSTATUS status = RegNotifyChangeKeyValue(
            key_, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, changed_, TRUE);
        if (status != ERROR_SUCCESS) {
            throw EComPort(ComError::Registry, static_cast<int>(status));
        }
    }
    void Close() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
        if (changed_ != nullptr) {
            CloseHandle(changed_);
        }
        if (wake_ != nullptr) {
            CloseHandle(wake_);
        }
        key_ = nullptr;
        changed_ = wake_ = nullptr;
    }

    HKEY key_ = nullptr;
    HANDLE changed_ = nullptr;
    HANDLE wake_ = nullptr;
};

// The installed ports; none while the map has no SERIALCOMM key (no port installed).
std::vector<std::string> InstalledPorts() {
    std::vector<std::string> names;
    try {
        GetComPortList(names);
    } catch (const EComPort& e) {
        if (e.OsError() != ERROR_FILE_NOT_FOUND) {
            throw;
        }
    }
    return names;
}

}  // namespace

std::unique_ptr<PortWatcher> CreatePortWatcher(const std::vector<std::string>& onlyThese) {
    PortWatcher::Lister list = [onlyThese] {
        std::vector<std::string> names = InstalledPorts();
        if (!onlyThese.empty()) {
            std::erase_if(names, [&](const std::string& name) {
                return std::find(onlyThese.begin(), onlyThese.end(), name) == onlyThese.end();
            });
        }
        return names;
    };
    return std::make_unique<PortWatcher>(std::make_unique<RegistryChangeSignal>(), std::move(list));
}

}  // namespace lirandol
