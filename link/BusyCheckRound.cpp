#include "link/BusyCheckRound.h"

namespace lirandol {

const BusyCheckRound::Devices& BusyCheckRound::HeldDevices(const std::function<Devices()>& look) {
    std::call_once(looked_, [&] { devices_ = look(); });
    return devices_;
}

}  // namespace lirandol
