// Reports, in one run, what programming many acceptors at once costs against one:
//   - the wall time of a batch of 1, 4 and 8 virtual acceptors (probe all, then program all),
//     each against one acceptor's run;
//   - probing 8 ports at once against one port's probe.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "sim/VirtualAcceptor.h"

namespace {

using namespace lirandol;
using namespace lirandol::cli;
using Seconds = std::chrono::duration<double>;

struct Acceptors {
    std::vector<std::unique_ptr<VirtualAcceptor>> list;
    std::vector<std::string> ports;
    explicit Acceptors(int count) {
        for (int i = 0; i < count; ++i) {
            list.push_back(std::make_unique<VirtualAcceptor>());
            ports.push_back(list.back()->PortName());
        }
    }
    int Intact() const {
        int intact = 0;
        for (const auto& acceptor : list) {
            intact += acceptor->Report().MatchesImage() ? 1 : 0;
        }
        return intact;
    }
};

double Time(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    double single = 0;
    for (int count : {1, 4, 8}) {
        Acceptors acceptors(count);
        double probe = 0;
        const double wall = Time([&] {
            probe = Time([&] { ProbeAll(acceptors.ports); });
            ProgramAll(acceptors.ports, nullptr);
        });
        if (count == 1) {
            single = wall;
        }
        std::printf("batch of %d: %.3f s (probe %.3f s), %.4f x one acceptor, %d/%d intact\n",
                    count, wall, probe, wall / single, acceptors.Intact(), count);
    }

    Acceptors one(1);
    const double oneProbe = Time([&] { ProbeAll(one.ports); });
    Acceptors eight(8);
    const double eightProbes = Time([&] { ProbeAll(eight.ports); });
    std::printf("find --all: 1 port %.3f s, 8 ports %.3f s, %.4f x one port's probe\n", oneProbe,
                eightProbes, eightProbes / oneProbe);
    return 0;
}
