// SPDX-License-Identifier: GPL-3.0-or-later
// The terminals this process itself runs in: never a port to write an image into.
#pragma once

#include <sys/types.h>

namespace lirandol {

// Whether the character device `device` (a st_rdev, links already followed) is this process's
// controlling terminal (also /dev/tty, which always stands for it) or the terminal open on its
// standard input, output or error. A user who types "/dev/stdin", "/dev/fd/0" or "/dev/tty" as
// the port, or the name of the terminal they type in, would otherwise get the image written into
// their own terminal and that terminal left raw at 9600 baud.
bool IsOwnTerminal(dev_t device);

}  // namespace lirandol
