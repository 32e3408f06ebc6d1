// SPDX-License-Identifier: GPL-3.0-or-later
// The installed serial ports, from the serial device map that Windows keeps in the registry.
#include <windows.h>

#include <string>
#include <vector>

#include "common/win32/WideText.h"
#include "link/ComPortList.h"
#include "link/EComPort.h"

namespace lirandol {

namespace {

// Room for each value's name and data, as the map's entries are read: 256 bytes of data; the name
// gets 256 characters, never less room than 256 bytes.
constexpr DWORD kNameChars = 256;
constexpr DWORD kDataBytes = 256;

class KeyCloser {
  public:
    explicit KeyCloser(HKEY key) : key_(key) {}
    ~KeyCloser() { RegCloseKey(key_); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

  private:
    HKEY key_;
};

// The text of a REG_SZ value, without the terminating null (which the data may lack).
std::string ValueText(const BYTE* data, DWORD size) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    const std::size_t end = text.find(L'\0');
    if (end != std::wstring::npos) {
        text.resize(end);
    }
    return WideToUtf8(text);
}

}  // namespace

void GetComPortList(std::vector<std::string>& List) {
    HKEY key = nullptr;
    // Absent on a machine with no serial port installed: that, too, is the registry error.
    LSTATUS status =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) {
        throw EComPort(ComError::Registry, static_cast<int>(status));
    }
    const KeyCloser closer(key);

    std::vector<std::string> scratch;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameChars];
        DWORD nameChars = kNameChars;
        alignas(wchar_t) BYTE data[kDataBytes];
        DWORD dataBytes = kDataBytes;
        DWORD type = 0;
        status = RegEnumValueW(key, index, name, &nameChars, nullptr, &type, data, &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            throw EComPort(ComError::Registry, static_cast<int>(status));
        }
        // Every entry the system writes is a port name; anything else is no port.
        if (type == REG_SZ) {
            scratch.push_back(ValueText(data, dataBytes));
        }
    }
    SortPortNames(scratch);
    List = std::move(scratch);
}

}  // namespace lirandol
