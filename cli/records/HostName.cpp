// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/HostName.h"

#ifdef _WIN32
#include <windows.h>

#include "common/WideText.h"
#else
#include <unistd.h>
#endif

namespace lirandol::cli {

std::string HostName() {
#ifdef _WIN32
    wchar_t name[256];
    // length goes in as the buffer's size in characters. On success it holds the name's length
    // without its terminating NUL, so the view covers the name exactly.
    DWORD length = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length)) {
        return {};
    }
    return WideToUtf8(std::wstring_view(name, length));
#else
    char name[256] = {};
    // Passing one byte less than the zero-filled buffer keeps a NUL at its end, even if a
    // cut-short name comes back without one.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
#endif
}

}  // namespace lirandol::cli
