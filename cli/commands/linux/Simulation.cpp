// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/Simulation.h"

#include <cstdio>
#include <ostream>

#include "sim/VirtualAcceptor.h"

namespace lirandol::cli {

// Acceptors are kept in the order they were made. Acceptor(index) and the order of PortNames both
// follow this order.
struct Simulation::Acceptors {
    std::vector<std::unique_ptr<VirtualAcceptor>> list;
};

Simulation::Simulation(int count) : acceptors_(std::make_unique<Acceptors>()) {
    // A count of zero or less makes no acceptor at all.
    for (int i = 0; i < count; ++i) {
        acceptors_->list.push_back(std::make_unique<VirtualAcceptor>());
    }
}

Simulation::~Simulation() = default;

std::vector<std::string> Simulation::PortNames() const {
    std::vector<std::string> names;
    for (const auto& acceptor : acceptors_->list) {
        names.push_back(acceptor->PortName());
    }
    return names;
}

VirtualAcceptor& Simulation::Acceptor(std::size_t index) {
    // at() throws std::out_of_range for an index past the end.
    return *acceptors_->list.at(index);
}

bool Simulation::AllMatchImage() const {
    // An empty list gives true.
    for (const auto& acceptor : acceptors_->list) {
        if (!acceptor->Report().MatchesImage()) {
            return false;
        }
    }
    return true;
}

void Simulation::Report(std::ostream& out) const {
    for (const auto& acceptor : acceptors_->list) {
        const AcceptorReport report = acceptor->Report();
        // snprintf cuts a longer line at 255 bytes and still ends it with a NUL.
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s: открытий: %d, принято байт: %zu, кадров записи: %zu, концов блока: "
                      "%zu, память %s",
                      acceptor->PortName().c_str(), report.opens, report.received.size(),
                      report.memoryWrites, report.blockEnds,
                      report.MatchesImage() ? "совпадает с образом" : "не совпадает с образом");
        out << line << '\n';
    }
    out.flush();
}

}  // namespace lirandol::cli
