// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/DeviceGroup.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace lirandol {

std::string DeviceGroupName(const std::string& path) {
    struct stat status {};
    // Joining a group helps only where the group may read and write the device; root's group is
    // never the advice.
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    if (::stat(path.c_str(), &status) != 0 ||
        (status.st_mode & kGroupReadWrite) != kGroupReadWrite || status.st_gid == 0) {
        return {};
    }
    const long suggested = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    group entry{};
    group* found = nullptr;
    int error = 0;
    // A group with many members needs a bigger buffer than sysconf suggests.
    while ((error = ::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found)) ==
               ERANGE &&
           buffer.size() < (1U << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return error == 0 && found != nullptr && found->gr_name != nullptr ? found->gr_name
                                                                       : std::string();
}

}  // namespace lirandol
