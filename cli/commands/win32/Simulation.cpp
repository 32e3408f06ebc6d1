// SPDX-License-Identifier: GPL-3.0-or-later
// Where the system has no pseudo-terminals there is no virtual acceptor: the simulation and the
// simulated bench alike refuse to start, with one message.
#include "cli/commands/Simulation.h"

#include <stdexcept>
#include <vector>

#include "cli/commands/SimulatedBench.h"

namespace lirandol::cli {

namespace {

[[noreturn]] void Unavailable() {
    throw std::runtime_error("Виртуальный монетоприёмник в этой системе недоступен");
}

}  // namespace

struct Simulation::Acceptors {};

Simulation::Simulation(int /*count*/) {
    Unavailable();
}
Simulation::~Simulation() = default;
std::vector<std::string> Simulation::PortNames() const {
    return {};
}
VirtualAcceptor& Simulation::Acceptor(std::size_t /*index*/) {
    throw std::out_of_range("no virtual acceptor");
}
bool Simulation::AllMatchImage() const {
    return false;
}
void Simulation::Report(std::ostream& /*out*/) const {}
struct SimulatedBench::State {};

SimulatedBench::SimulatedBench() {
    Unavailable();
}
SimulatedBench::~SimulatedBench() = default;
std::unique_ptr<PortWatcher> SimulatedBench::Watcher() {
    return nullptr;
}

}  // namespace lirandol::cli
