// SPDX-License-Identifier: GPL-3.0-or-later
// Whether some other program is using a port, told without opening it: a terminal program that
// simply has the port open (and takes neither flock nor TIOCEXCL) would otherwise share the line
// with us, and one that keeps a UUCP lock file expects every other program to honour it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace lirandol {

// Whether a process other than this one has a descriptor open on the character device `device`
// (its st_rdev): looks through /proc/<pid>/fd of every process. Processes whose descriptors
// cannot be read (another user's, when not root; one that has just ended) are skipped. This
// process is left out: no port object of ours has the device open before its own open (a second
// one is kept out by flock), our own terminals are refused before this check, and whatever else
// we hold on the device (the virtual acceptor of --simulate) we hold on purpose.
bool AnotherProcessHasOpen(dev_t device, const std::filesystem::path& procDir = "/proc");

// The same look for every device at once: the device numbers of the character devices that
// processes other than this one have descriptors on, sorted, each once (for a BusyCheckRound).
std::vector<std::uint64_t> DevicesOtherProcessesHold(
    const std::filesystem::path& procDir = "/proc");

// The directories where programs put their UUCP lock files, in the order looked at.
std::vector<std::filesystem::path> UucpLockDirectories();

// The names a UUCP lock file of a device path may have: "LCK.." followed by the device file's
// name, of the path as named and of the file it finally leads to ("/dev/serial/by-id/x" leading
// to "/dev/ttyUSB0": "LCK..x", "LCK..ttyUSB0").
std::vector<std::string> UucpLockNames(const std::string& devicePath);

// Whether one of `lockNames` in one of `directories` holds the PID of a running process other
// than this one, written in ASCII (as "%10d\n") or as a binary int. A file naming no running
// process is stale: it is ignored and left where it is.
bool LiveUucpLockExists(std::span<const std::filesystem::path> directories,
                        std::span<const std::string> lockNames);

}  // namespace lirandol
