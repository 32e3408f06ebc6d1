// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a Windows test program under wine with virtual acceptors behind its COM ports.
//
//   wine-serial-harness [--port LINK=ROLE]... [--peer LINK]... [--expect LINK=image]...
//                       -- COMMAND [ARGS...]
//
// For each --port it starts a virtual acceptor on a pseudo-terminal and points the symbolic link
// LINK (which wine maps to a COM port) at it. ROLE is one of:
//   acceptor   replies on every open, and answers every frame with the five bytes 01 02 03 04 05
//   silent     never sends anything
//   vanish:N   like acceptor, but vanishes (as a pulled-out adapter) after N frames
//   plain      no acceptor: a plain pseudo-terminal, which keeps every byte it is sent and sends
//              nothing; the harness holds its far end open, so it stays one line across opens
//   repeat:MS  a plain line whose far end sends the acceptor's reply frame every MS ms, open or
//              not, as an acceptor left answering does
// For each --peer it points LINK at a plain pseudo-terminal whose far end the test program itself
// drives, through the harness (PeerControl below): the program finds the harness's port on
// 127.0.0.1 in LIRANDOL_HARNESS_PEERS, and the peers are numbered from 0 in the order given.
// Then it runs COMMAND, waits for it, and checks each --expect:
//   LINK=image                 the acceptor behind LINK holds the built-in coin-data image
//   LINK=frames:FILE:COUNT     a plain line received exactly the frames of FILE (ten hex digits
//                              a line, as `lirandol-cli image` prints them), COUNT times over
// The exit status is COMMAND's, or 1 when a check fails. A short report of every port goes to
// standard error.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/VirtualAcceptor.h"
#include "tests/cli/PtyPeer.h"
#include "tests/support/ImageBytes.h"

namespace {

// A pseudo-terminal read by a thread of its own: what the program writes is kept, nothing is
// answered, and it has no modem lines (no fixture answers for them).
class PlainLine {
  public:
    // `every`: the reply frame is sent that often (0: never).
    explicit PlainLine(int every = 0) : every_(every) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            std::perror("wine-serial-harness: pseudo-terminal");
            std::exit(1);
        }
        path_ = ptsname(master_);
        // Held open, so that the line does not hang up between the program's opens.
        far_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
        // A reply that finds the line's buffer full is dropped rather than waited for.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        termios raw{};
        tcgetattr(far_, &raw);
        cfmakeraw(&raw);
        tcsetattr(far_, TCSANOW, &raw);
        reader_ = std::thread([this] { Read(); });
    }
    ~PlainLine() {
        stop_ = true;
        reader_.join();
        close(far_);
        close(master_);
    }
    PlainLine(const PlainLine&) = delete;
    PlainLine& operator=(const PlainLine&) = delete;

    const std::string& DevicePath() const { return path_; }
    std::vector<std::uint8_t> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    void Read() {
        auto nextReply = std::chrono::steady_clock::now();
        while (!stop_) {
            if (every_ > 0 && std::chrono::steady_clock::now() >= nextReply) {
                // Dropped when the line's buffer is full (EAGAIN): nobody has read the earlier.
                const std::uint8_t reply[] = {0x98, 0x01, 0x02, 0x03, 0x9E};
                if (write(master_, reply, sizeof reply) < 0 && errno != EAGAIN) {
                    std::perror("wine-serial-harness: reply");
                }
                nextReply += std::chrono::milliseconds(every_);
            }
            pollfd watch{master_, POLLIN, 0};
            if (poll(&watch, 1, every_ > 0 ? std::min(every_, 50) : 50) <= 0 ||
                (watch.revents & POLLIN) == 0) {
                continue;
            }
            std::uint8_t bytes[512];
            const ssize_t got = read(master_, bytes, sizeof bytes);
            if (got > 0) {
                std::lock_guard lock(mutex_);
                received_.insert(received_.end(), bytes, bytes + got);
            }
        }
    }

    int every_;
    int master_ = -1;
    int far_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::uint8_t> received_;
    std::thread reader_;
};

// The far ends of the --peer lines, driven by the program under test over one TCP connection
// at a time on 127.0.0.1, a line a request and a line an answer:
//   answer I             peer I answers every open with the acceptor's reply, 200 ms after it
//   hangup I BYTES       peer I hangs up for good once BYTES have come in (an adapter pulled out)
//   wait I BYTES MS      "1" once BYTES have come in, "0" when MS ms passed first
//   received I           every byte peer I took in, two hex digits each
// Each other request is answered "ok", a wrong one "error".
class PeerControl {
  public:
    explicit PeerControl(std::vector<std::unique_ptr<lirandol::test::PtyPeer>>& peers)
        : peers_(peers) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::perror("wine-serial-harness: the peers' control socket");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PeerControl() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    PeerControl(const PeerControl&) = delete;
    PeerControl& operator=(const PeerControl&) = delete;

    int Port() const { return port_; }

  private:
    // Whether `fd` has something to read; false once the harness is stopping.
    bool WaitToRead(int fd) {
        while (!stop_) {
            pollfd watch{fd, POLLIN, 0};
            if (poll(&watch, 1, 50) > 0) {
                return true;
            }
        }
        return false;
    }

    void Serve() {
        while (WaitToRead(listener_)) {
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            std::string pending;
            char bytes[256];
            ssize_t got = 0;
            while (WaitToRead(connection) && (got = read(connection, bytes, sizeof bytes)) > 0) {
                pending.append(bytes, static_cast<std::size_t>(got));
                for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                    const std::string answer = Answer(pending.substr(0, end)) + "\n";
                    pending.erase(0, end + 1);
                    if (write(connection, answer.data(), answer.size()) < 0) {
                        break;
                    }
                }
            }
            close(connection);
        }
    }

    std::string Answer(const std::string& request) {
        std::istringstream words(request);
        std::string verb;
        std::size_t index = 0;
        words >> verb >> index;
        if (!words || index >= peers_.size()) {
            return "error";
        }
        lirandol::test::PtyPeer& peer = *peers_[index];
        std::size_t bytes = 0;
        if (verb == "answer") {
            peer.AnswerEachOpen(lirandol::test::kReply, lirandol::test::kAnswerDelay);
        } else if (verb == "hangup" && words >> bytes) {
            peer.HangUpAfter(bytes);
        } else if (int ms = 0; verb == "wait" && words >> bytes >> ms) {
            return peer.WaitForBytes(bytes, std::chrono::milliseconds(ms)) ? "1" : "0";
        } else if (verb == "received") {
            std::string hex;
            char digits[3];
            for (const std::uint8_t byte : peer.Received()) {
                std::snprintf(digits, sizeof digits, "%02x", byte);
                hex += digits;
            }
            return hex;
        } else {
            return "error";
        }
        return "ok";
    }

    std::vector<std::unique_ptr<lirandol::test::PtyPeer>>& peers_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Port {
    std::string link;
    std::unique_ptr<lirandol::VirtualAcceptor> acceptor;  // or
    std::unique_ptr<PlainLine> plain;
    bool expectImage = false;
    std::optional<std::vector<std::uint8_t>> expectBytes;
};

// The bytes of FILE's frames (one of ten hex digits a line), `count` times over.
std::optional<std::vector<std::uint8_t>> FramesOf(const std::string& file, int count) {
    std::ifstream in(file);
    if (!in || count < 1) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> once;
    for (std::string line; std::getline(in, line);) {
        if (line.size() != 10) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < line.size(); i += 2) {
            once.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
        }
    }
    std::vector<std::uint8_t> all;
    for (int i = 0; i < count; ++i) {
        all.insert(all.end(), once.begin(), once.end());
    }
    return all;
}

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
    std::fprintf(
        stderr,
        "usage: wine-serial-harness [--port LINK=acceptor|silent|vanish:N|plain|repeat:MS]... "
        "[--peer LINK]... [--expect LINK=image|frames:FILE:COUNT]... -- COMMAND [ARGS...]\n");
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
    std::vector<std::string> peerLinks;
    std::vector<std::unique_ptr<lirandol::test::PtyPeer>> peers;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        if (first + 1 >= argc) {
            return Usage();
        }
        if (std::strcmp(argv[first], "--peer") == 0) {
            peers.push_back(std::make_unique<lirandol::test::PtyPeer>());
            peerLinks.emplace_back(argv[++first]);
            std::filesystem::remove(peerLinks.back());
            std::filesystem::create_symlink(peers.back()->DevicePath(), peerLinks.back());
            continue;
        }
        std::string link, value;
        if (!SplitAssignment(argv[first + 1], link, value)) {
            return Usage();
        }
        if (std::strcmp(argv[first], "--port") == 0) {
            Port port{link, nullptr, nullptr, false, std::nullopt};
            if (value == "plain") {
                port.plain = std::make_unique<PlainLine>();
            } else if (value.rfind("repeat:", 0) == 0) {
                port.plain = std::make_unique<PlainLine>(std::atoi(value.c_str() + 7));
            } else {
                port.acceptor = std::make_unique<lirandol::VirtualAcceptor>();
                if (!Configure(*port.acceptor, value)) {
                    return Usage();
                }
            }
            std::filesystem::remove(link);
            std::filesystem::create_symlink(
                port.plain ? port.plain->DevicePath() : port.acceptor->DevicePath(), link);
            ports.push_back(std::move(port));
        } else if (std::strcmp(argv[first], "--expect") == 0) {
            Port* port = FindPort(ports, link);
            if (port == nullptr) {
                return Usage();
            }
            if (value == "image" && port->acceptor) {
                port->expectImage = true;
            } else if (value.rfind("frames:", 0) == 0 && port->plain) {
                const std::string framesAndCount = value.substr(7);
                const std::size_t colon = framesAndCount.rfind(':');
                if (colon == std::string::npos) {
                    return Usage();
                }
                port->expectBytes = FramesOf(framesAndCount.substr(0, colon),
                                             std::atoi(framesAndCount.c_str() + colon + 1));
                if (!port->expectBytes) {
                    return Usage();
                }
            } else {
                return Usage();
            }
        } else {
            return Usage();
        }
        ++first;
    }
    if (first + 1 >= argc) {
        return Usage();
    }

    std::optional<PeerControl> control;
    if (!peers.empty()) {
        control.emplace(peers);
        setenv("LIRANDOL_HARNESS_PEERS", std::to_string(control->Port()).c_str(), 1);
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
    control.reset();
    for (std::size_t index = 0; index < peers.size(); ++index) {
        std::fprintf(stderr, "%s: peer %zu, bytes in %zu\n", peerLinks[index].c_str(), index,
                     peers[index]->Received().size());
        std::filesystem::remove(peerLinks[index]);
        std::filesystem::create_symlink("/dev/null", peerLinks[index]);
    }

    for (Port& port : ports) {
        if (port.plain) {
            const std::vector<std::uint8_t> received = port.plain->Received();
            std::fprintf(stderr, "%s: plain line, bytes in %zu\n", port.link.c_str(),
                         received.size());
            if (port.expectBytes && received != *port.expectBytes) {
                std::size_t same = 0;
                while (same < received.size() && same < port.expectBytes->size() &&
                       received[same] == (*port.expectBytes)[same]) {
                    ++same;
                }
                std::fprintf(stderr,
                             "%s: received %zu bytes, not the %zu expected; the first %zu agree\n",
                             port.link.c_str(), received.size(), port.expectBytes->size(), same);
                result = result == 0 ? 1 : result;
            }
            std::filesystem::remove(port.link);
            std::filesystem::create_symlink("/dev/null", port.link);
            continue;
        }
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
