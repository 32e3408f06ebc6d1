// SPDX-License-Identifier: GPL-3.0-or-later
// Virtual acceptors started inside the command-line tool (--simulate, `simulate`).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace lirandol {
class VirtualAcceptor;
}

namespace lirandol::cli {

class Simulation {
  public:
    explicit Simulation(int count);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Port names of the acceptors, as the port object takes them (pts/3).
    std::vector<std::string> PortNames() const;

    // Acceptor number `index` (from 0, in the order of PortNames), to make it misbehave.
    VirtualAcceptor& Acceptor(std::size_t index);

    // Whether every acceptor's memory now holds the coin-data image.
    bool AllMatchImage() const;

    // For each acceptor: what it received and whether its memory matches the image.
    void Report(std::ostream& out) const;

  private:
    struct Acceptors;
    std::unique_ptr<Acceptors> acceptors_;
};

}  // namespace lirandol::cli
