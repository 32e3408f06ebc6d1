// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux watch of serial ports: inotify on the device directories, the port list from sysfs.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "link/PortWatcher.h"

namespace lirandol {

// The sign that a name was made, removed or renamed in one of `directories` (those that do not
// exist are left out). Raises EComPort(Registry) when inotify cannot be set up, with the message
// "Не удалось следить за подключением портов" (and which of inotify's limits was reached).
std::unique_ptr<PortChangeSignal> WatchDirectories(
    const std::vector<std::filesystem::path>& directories);

// A watcher of the ports `candidates` lists whose device files exist under `devDir` (which
// stands for /dev: "ttyUSB0" is devDir/ttyUSB0, "/dev/pts/3" is devDir/pts/3). It watches devDir
// and the folder of each candidate beneath it.
std::unique_ptr<PortWatcher> WatchDeviceDirectory(const std::filesystem::path& devDir,
                                                  PortWatcher::Lister candidates);

}  // namespace lirandol
