// SPDX-License-Identifier: GPL-3.0-or-later
// Whether some other program is using a port, told without opening it: a terminal program that
// simply has the port open (and takes neither flock nor TIOCEXCL) would otherwise share the line
// with us, and one that keeps a UUCP lock file expects every other program to honour it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "link/BusyCheckRound.h"

namespace lirandol {

// A character device as the busy checks tell it: by its number (st_rdev), except a
// pseudo-terminal, which is also told by its node, the file system it lies on (st_dev) and its
// inode. Every devpts instance (a container, a sandbox, a chroot with a /dev/pts of its own)
// numbers its pseudo-terminals from 0 with the same majors, so two instances have terminals of one
// number that are not one terminal. Any other device number names one device wherever its node
// is.
BusyCheckRound::HeldDevice HeldDeviceOf(dev_t device, dev_t fileSystem, ino_t inode);
BusyCheckRound::HeldDevice HeldDeviceOf(const struct stat& status);

// Whether a process other than this one has a descriptor open on `device` (told as
// HeldDeviceOf tells it): looks through /proc/<pid>/fd of every process. Processes whose
// descriptors cannot be read (another user's, when not root; one that has just ended) are
// skipped. This process is left out: no port object of ours has the device open before its own
// open (a second one is kept out by flock), our own terminals are refused before this check, and
// whatever else we hold on the device (the virtual acceptor of --simulate) we hold on purpose.
bool AnotherProcessHasOpen(const BusyCheckRound::HeldDevice& device,
                           const std::filesystem::path& procDir = "/proc");

// The same look for every device at once: the character devices that processes other than this
// one have descriptors on, told as HeldDeviceOf tells them, sorted, each once (for a
// BusyCheckRound).
BusyCheckRound::Devices DevicesOtherProcessesHold(const std::filesystem::path& procDir = "/proc");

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
