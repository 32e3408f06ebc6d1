// SPDX-License-Identifier: GPL-3.0-or-later
// What the adapter behind a port is, on one line of a bench row: the product, the USB ids, and
// the serial number or, where the adapter has none, its by-path link (the socket it is in).
#pragma once

#include <string>
#include <vector>

#include "link/PortInfo.h"

namespace lirandol {

// "FT232R USB UART, 0403:6001, A12345"; what is not known is left out.
std::string AdapterText(const PortInfo& port);

// The adapter behind `port` among `ports` (as GetComPortInfo lists them); empty when not listed.
std::string AdapterTextOf(const std::string& port, const std::vector<PortInfo>& ports);

}  // namespace lirandol
