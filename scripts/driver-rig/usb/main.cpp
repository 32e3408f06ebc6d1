// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-rig-usb: USB-serial chips emulated for the driver rig's guest. Each chip is a usbredir
// device on a unix socket that QEMU's usb-redir device connects to, with its serial line on a
// second unix socket that the rig's acceptor connects to. Driven line by line on standard input;
// each command gets one line back ("ok" or "error ..."):
//
//   chip NAME KIND REDIR-SOCKET LINE-SOCKET DTR-SOCKET
//                             a chip (ch341, pl2303, cp210x or cdc_acm); DTR-SOCKET tells its DTR
//                             (see SerialLine::Listen)
//   pending NAME                              bytes its transmit FIFO still holds
//   quit
//
// What the drivers do and what goes out on each line is written to the event log (the program's
// one argument), one line per event: see EventLog.h.
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "Chips.h"
#include "EventLog.h"
#include "RedirDevice.h"
#include "SerialLine.h"

namespace {

struct Chip {
    std::unique_ptr<rigusb::SerialLine> line;
    std::unique_ptr<rigusb::RedirDevice> device;
};

std::string Run(std::map<std::string, Chip>& chips, rigusb::EventLog& log,
                const std::string& command) {
    std::istringstream in(command);
    std::string verb;
    std::string name;
    in >> verb >> name;
    if (verb == "chip") {
        std::string kind;
        std::string redir;
        std::string line;
        std::string dtr;
        in >> kind >> redir >> line >> dtr;
        auto model = rigusb::MakeChip(kind);
        if (!model || chips.count(name) != 0) {
            return "error no chip " + kind + " or " + name + " taken";
        }
        Chip& chip = chips[name];
        chip.line = std::make_unique<rigusb::SerialLine>(name, log);
        chip.line->Listen(line, dtr);
        chip.device =
            std::make_unique<rigusb::RedirDevice>(name, std::move(model), *chip.line, log);
        chip.device->Listen(redir);
        return "ok";
    }
    const auto found = chips.find(name);
    if (found == chips.end()) {
        return "error no chip " + name;
    }
    if (verb == "pending") {
        return "ok " + std::to_string(found->second.line->Pending());
    }
    return "error unknown command " + verb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lirandol-rig-usb EVENT-LOG\n";
        return 2;
    }
    // The chips time-stamp the bytes on their lines: at real-time priority where the system
    // allows it, so that other work on a loaded machine delays them less. The process only ever
    // sleeps in ppoll between events, so it cannot starve anything.
    sched_param priority{};
    priority.sched_priority = 1;
    if (::sched_setscheduler(0, SCHED_FIFO, &priority) != 0) {
        std::cerr << "lirandol-rig-usb: no real-time priority; the line times may come late\n";
    }
    rigusb::EventLog log(argv[1]);
    std::map<std::string, Chip> chips;
    std::string pending;
    while (true) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        std::int64_t deadline = -1;
        for (const auto& [name, chip] : chips) {
            chip.device->AddPollFds(fds);
            chip.line->AddPollFds(fds);
            const std::int64_t next = chip.device->NextDeadline();
            if (next >= 0 && (deadline < 0 || next < deadline)) {
                deadline = next;
            }
        }
        timespec timeout{};
        timespec* wait = nullptr;
        if (deadline >= 0) {
            const std::int64_t left = std::max<std::int64_t>(0, deadline - rigusb::Now());
            timeout = {static_cast<time_t>(left / 1'000'000'000),
                       static_cast<long>(left % 1'000'000'000)};
            wait = &timeout;
        }
        if (::ppoll(fds.data(), fds.size(), wait, nullptr) < 0 && errno != EINTR) {
            return 1;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[4096];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            if (got <= 0) {
                return 0;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (command == "quit") {
                    return 0;
                }
                std::string answer;
                try {
                    answer = Run(chips, log, command);
                } catch (const std::exception& e) {
                    answer = std::string("error ") + e.what();
                }
                std::cout << answer << std::endl;
            }
        }
        for (auto& [name, chip] : chips) {
            chip.device->HandlePoll(fds);
            chip.line->HandlePoll(fds);
            chip.device->Advance(rigusb::Now());
        }
    }
}
