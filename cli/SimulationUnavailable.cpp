// Where the system has no pseudo-terminals there is no virtual acceptor.
#include <stdexcept>
#include <vector>

#include "cli/Simulation.h"

namespace lirandol::cli {

struct Simulation::Acceptors {};

Simulation::Simulation(int /*count*/) {
    throw std::runtime_error("Виртуальный монетоприёмник в этой системе недоступен");
}
Simulation::~Simulation() = default;
std::vector<std::string> Simulation::PortNames() const {
    return {};
}
bool Simulation::AllMatchImage() const {
    return false;
}
void Simulation::Report(std::ostream& /*out*/) const {}
void BlockInterrupts() {}
void WaitForInterrupt() {}

}  // namespace lirandol::cli
