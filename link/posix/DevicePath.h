// Which file under /dev a port name stands for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lirandol {

// The device path of a port name: "/dev/" followed by the name ("ttyUSB0" -> "/dev/ttyUSB0",
// "pts/3" -> "/dev/pts/3"). A name given as an absolute path under /dev ("/dev/ttyUSB0") stands
// for the same port as its short form. A name that could lead anywhere else is refused with
// nullopt: an absolute path outside /dev, a "." or ".." segment, an empty segment ("pts//3", a
// trailing "/"), an empty name, or a NUL character. Pure: touches no file.
std::optional<std::string> DevicePathForPort(std::string_view portName);

}  // namespace lirandol
