// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-rig-acceptors: virtual acceptors on the host ends of a virtual machine's serial ports
// (unix sockets of QEMU's character devices), driven line by line on standard input by the
// driver rig. Each command gets one line back on standard output: "ok ..." or "error ...".
//
//   connect NAME PATH [LINES]
//                       a fresh acceptor named NAME on a new connection to the socket PATH; with
//                       LINES, a socket that tells the port's opens and closes itself (one byte
//                       each: '1' when the far end raised DTR, '0' when it dropped it), so the
//                       acceptor's own thread hears of them at once
//   open NAME           the port on the far end was opened (the guest's driver raised DTR)
//   close NAME          ... and closed (it dropped DTR)
//   silent NAME 1|0     send no reply after an open / reply again
//   report NAME         what it has seen: key=value pairs, the bytes it received in hex
//   quit

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "sim/SocketLine.h"
#include "sim/VirtualAcceptor.h"

namespace lirandol {
namespace {

struct RigAcceptor {
    SocketLine* line = nullptr;  // owned by the acceptor
    std::unique_ptr<VirtualAcceptor> acceptor;
};

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string Describe(const AcceptorReport& report) {
    std::ostringstream out;
    out << "opens=" << report.opens << " closes=" << report.closes << " open=" << report.portOpen
        << " replies=" << report.repliesSent << " frames=" << report.frames.size()
        << " writes=" << report.memoryWrites << " blockends=" << report.blockEnds
        << " skipped=" << report.skippedBytes << " vanished=" << report.vanished
        << " image=" << report.MatchesImage()
        << " received=" << (report.received.empty() ? "-" : Hex(report.received));
    return out.str();
}

std::string Run(std::map<std::string, RigAcceptor>& acceptors, const std::string& command) {
    std::istringstream in(command);
    std::string verb;
    std::string name;
    in >> verb >> name;
    if (verb == "connect") {
        std::string path;
        std::string lines;
        in >> path >> lines;
        acceptors.erase(name);  // the old connection closes before the new one opens
        std::unique_ptr<SocketLine> line = SocketLine::Connect(path);
        // Before the acceptor's thread starts, which is the one that reads it.
        if (!lines.empty()) {
            line->FollowLinesSocket(lines);
        }
        RigAcceptor& entry = acceptors[name];
        entry.line = line.get();
        entry.acceptor = std::make_unique<VirtualAcceptor>(std::move(line));
        return "ok";
    }
    const auto found = acceptors.find(name);
    if (found == acceptors.end()) {
        return "error no acceptor " + name;
    }
    RigAcceptor& entry = found->second;
    if (verb == "open" || verb == "close") {
        entry.line->SetPortOpen(verb == "open");
        return "ok";
    }
    if (verb == "silent") {
        int silent = 1;
        in >> silent;
        entry.acceptor->StaySilent(silent != 0);
        return "ok";
    }
    if (verb == "report") {
        return "ok " + Describe(entry.acceptor->Report());
    }
    return "error unknown command " + verb;
}

}  // namespace
}  // namespace lirandol

int main() {
    std::map<std::string, lirandol::RigAcceptor> acceptors;
    std::string command;
    while (std::getline(std::cin, command) && command != "quit") {
        try {
            std::cout << lirandol::Run(acceptors, command) << std::endl;
        } catch (const std::exception& e) {
            std::cout << "error " << e.what() << std::endl;
        }
    }
    return 0;
}
