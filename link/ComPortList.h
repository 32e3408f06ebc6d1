// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the serial ports installed on this computer.
#pragma once

#include <string>
#include <vector>

namespace lirandol {

// Replaces List with the installed port names, sorted case-insensitively (COM10 before COM2).
// Raises EComPort(Registry) when the system's list cannot be read.
void GetComPortList(std::vector<std::string>& List);

// The sort GetComPortList applies, for lists from elsewhere.
void SortPortNames(std::vector<std::string>& names);

// The order of that sort: character by character, ignoring the case of ASCII letters, so "COM10"
// comes before "COM2" because '1' < '2'. Two names neither of which is less are the same port.
bool PortNameLess(const std::string& a, const std::string& b);

}  // namespace lirandol
