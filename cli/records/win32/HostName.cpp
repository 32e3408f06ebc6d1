// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/HostName.h"

#include <windows.h>

#include "common/win32/WideText.h"

namespace lirandol::cli {

// The machine's DNS host name in UTF-8, or an empty string when the call fails, as it does for a
// name longer than the buffer.
std::string HostName() {
    wchar_t name[256];
    DWORD length = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length)) {
        return {};
    }
    // On success `length` holds the characters written, without the terminating null.
    return WideToUtf8(std::wstring_view(name, length));
}

}  // namespace lirandol::cli
