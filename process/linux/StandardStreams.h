// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input, output and error started closed (a parent that closed them, a service manager):
// the next file the program opens would take one of their numbers, and whatever the program then
// writes to standard error would land in that file (a journal, a port). Each closed one is opened
// on /dev/null before anything else is, so descriptors 0 to 2 are never anything but what they
// claim to be. Every Linux program calls it first thing in main; Windows gives a program without
// standard handles no numbers 0 to 2 to hand out again, and needs nothing of the kind.
#pragma once

namespace lirandol {

void OpenClosedStandardStreams() noexcept;

}  // namespace lirandol
