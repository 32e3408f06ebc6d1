// SPDX-License-Identifier: GPL-3.0-or-later
// Which file under /dev a port name stands for, and whether that file may be opened as a port.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "link/EComPort.h"

namespace lirandol {

// The device path of a port name: "/dev/" followed by the name ("ttyUSB0" -> "/dev/ttyUSB0",
// "pts/3" -> "/dev/pts/3"). A name given as an absolute path under /dev ("/dev/ttyUSB0") stands
// for the same port as its short form. A name that could lead anywhere else is refused with
// nullopt: an absolute path outside /dev, a "." or ".." segment, an empty segment ("pts//3", a
// trailing "/"), an empty name, or a NUL character. Pure: touches no file.
std::optional<std::string> DevicePathForPort(std::string_view portName);

// The file a device path finally names, every link on the way followed: a stable link
// ("/dev/serial/by-id/usb-FTDI_...", "/dev/serial/by-path/...") gives the port's own device file
// ("/dev/ttyUSB0"). nullopt when that file lies outside `devDir` (/dev/fd/0 leading to a file on
// standard input). A path that cannot be followed (absent, a link loop) comes back as given, so
// that opening it tells why.
std::optional<std::string> ResolveInsideDev(const std::string& devicePath,
                                            const std::filesystem::path& devDir = "/dev");

// What a failed stat or open of a device path means for the user: a missing device (also a name
// too long to be one) is NotFound, a device another program holds is Busy, a refusal of
// permission is PermissionDenied, anything else SetupComm.
ComError OpenErrorKind(int error);

// The status of the device a path names, links followed, when it may be a serial port: a
// character device whose class in sysfs is tty, or a pseudo-terminal slave. Anything else (a
// regular file, a directory, a disk, /dev/full) is refused with NotFound without being opened,
// for opening some devices does something by itself (a watchdog starts counting down). A path that
// cannot be looked at raises the error of OpenErrorKind.
// Whether a device number is a Unix98 pseudo-terminal slave (/dev/pts/N).
bool IsPseudoTerminalSlave(dev_t device);

struct stat TerminalDeviceStatus(const std::string& devicePath);

}  // namespace lirandol
