// Runs a Windows test program under wine with virtual acceptors behind its COM ports.
//
//   wine-serial-harness [--port LINK=ROLE]... [--expect LINK=image]... -- COMMAND [ARGS...]
//
// For each --port it starts a virtual acceptor on a pseudo-terminal and points the symbolic link
// LINK (which wine maps to a COM port) at it. ROLE is one of:
//   acceptor   replies on every open, and answers every frame with the five bytes 01 02 03 04 05
//   silent     never sends anything
//   vanish:N   like acceptor, but vanishes (as a pulled-out adapter) after N frames
// Then it runs COMMAND, waits for it, and for each --expect checks that the acceptor behind LINK
// holds the built-in coin-data image in its memory. The exit status is COMMAND's, or 1 when a
// check fails. A short report of every acceptor goes to standard error.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/VirtualAcceptor.h"

namespace {

struct Port {
    std::string link;
    std::unique_ptr<lirandol::VirtualAcceptor> acceptor;
    bool expectImage = false;
};

bool SplitAssignment(const std::string& text, std::string& left, std::string& right) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    left = text.substr(0, eq);
    right = text.substr(eq + 1);
    return true;
}

bool Configure(lirandol::VirtualAcceptor& acceptor, const std::string& role) {
    const std::vector<std::uint8_t> answer{0x01, 0x02, 0x03, 0x04, 0x05};
    if (role == "acceptor") {
        acceptor.AnswerFrames(answer);
        return true;
    }
    if (role == "silent") {
        acceptor.StaySilent();
        return true;
    }
    if (role.rfind("vanish:", 0) == 0) {
        acceptor.AnswerFrames(answer);
        acceptor.VanishAfterFrames(std::stoul(role.substr(7)));
        return true;
    }
    return false;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: wine-serial-harness [--port LINK=acceptor|silent|vanish:N]... "
                 "[--expect LINK=image]... -- COMMAND [ARGS...]\n");
    return 2;
}

Port* FindPort(std::vector<Port>& ports, const std::string& link) {
    for (Port& port : ports) {
        if (port.link == link) {
            return &port;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Port> ports;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        if (first + 1 >= argc) {
            return Usage();
        }
        std::string link, value;
        if (!SplitAssignment(argv[first + 1], link, value)) {
            return Usage();
        }
        if (std::strcmp(argv[first], "--port") == 0) {
            Port port{link, std::make_unique<lirandol::VirtualAcceptor>(), false};
            if (!Configure(*port.acceptor, value)) {
                return Usage();
            }
            std::filesystem::remove(link);
            std::filesystem::create_symlink(port.acceptor->DevicePath(), link);
            ports.push_back(std::move(port));
        } else if (std::strcmp(argv[first], "--expect") == 0) {
            Port* port = FindPort(ports, link);
            if (port == nullptr || value != "image") {
                return Usage();
            }
            port->expectImage = true;
        } else {
            return Usage();
        }
        ++first;
    }
    if (first + 1 >= argc) {
        return Usage();
    }

    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[first + 1], argv + first + 1);
        std::perror(argv[first + 1]);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0) {
        std::perror("wine-serial-harness");
        return 1;
    }
    int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    for (Port& port : ports) {
        const lirandol::AcceptorReport report = port.acceptor->Report();
        std::fprintf(stderr, "%s: opens %d, bytes in %zu, frames %zu, memory writes %zu%s\n",
                     port.link.c_str(), report.opens, report.received.size(), report.frames.size(),
                     report.memoryWrites, report.MatchesImage() ? ", memory holds the image" : "");
        if (port.expectImage && !report.MatchesImage()) {
            std::fprintf(stderr, "%s: the acceptor's memory does not hold the image\n",
                         port.link.c_str());
            result = result == 0 ? 1 : result;
        }
        std::filesystem::remove(port.link);
        std::filesystem::create_symlink("/dev/null", port.link);
    }
    return result;
}
