// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/ReplyRecognition.h"

#include <algorithm>
#include <chrono>

#include "protocol/DeviceReply.h"

namespace lirandol {

namespace {

constexpr std::chrono::milliseconds kSettleBeforeRead{10};

}  // namespace

bool ReadAndFindReply(TBComPort& port, Clock& clock, int Count) {
    ReceiveBuffer buffer{};
    clock.Sleep(kSettleBeforeRead);
    // A Count of zero or less reads nothing, and a larger Count than the buffer holds is cut down
    // to the buffer's size. Bytes the read does not fill stay zero from the cleared buffer.
    const std::size_t count =
        Count > 0 ? std::min(static_cast<std::size_t>(Count), buffer.size()) : 0;
    port.Read(buffer.data(), static_cast<int>(count));
    return FindDeviceReply(buffer, count);
}

bool RecordReply(SearchState& state, TBComPort& port, Clock& clock, int Count) {
    // The read comes before the PortFound check, so the arrived bytes are consumed even when a
    // port is already recorded.
    const bool reply = ReadAndFindReply(port, clock, Count);
    if (state.PortFound || !reply) {
        return false;
    }
    state.TakeAsFound(port.Port());
    return true;
}

}  // namespace lirandol
