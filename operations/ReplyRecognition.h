// The receive path: what arrived is read into a cleared buffer and searched for the reply frame.
#pragma once

#include "link/TBComPort.h"
#include "operations/Clock.h"

namespace lirandol {

// Waits 10 ms, reads the Count bytes the port told of (never more than 256) into a 256-byte
// buffer cleared to zero, and says whether a reply frame starts in them. The bytes are consumed
// either way.
bool ReadAndFindReply(TBComPort& port, Clock& clock, int Count);

}  // namespace lirandol
