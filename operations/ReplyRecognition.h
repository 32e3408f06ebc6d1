// SPDX-License-Identifier: GPL-3.0-or-later
// The receive path: what arrived is read into a cleared buffer and searched for the reply frame.
#pragma once

#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/SearchState.h"

namespace lirandol {

// Waits 10 ms, reads the Count bytes the port told of (never more than 256) into a 256-byte
// buffer cleared to zero, and says whether a reply frame starts in them. The bytes are consumed
// either way.
bool ReadAndFindReply(TBComPort& port, Clock& clock, int Count);

// The same read, recorded in `state`: the first reply since the search began sets PortFound and
// FoundPortName (the port's current name). Returns whether this read recorded one; a reply while
// PortFound is already true is consumed and changes nothing.
bool RecordReply(SearchState& state, TBComPort& port, Clock& clock, int Count);

}  // namespace lirandol
