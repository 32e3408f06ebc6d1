// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/DisplayWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "process/linux/WaitForEventOrQuit.h"

namespace lirandol {

namespace {

// What poll says of a connection whose far end has gone. POLLRDHUP alone is asked for, so that
// the X server's ordinary traffic, which Qt's own thread reads, never wakes the watch.
constexpr short kGone = POLLHUP | POLLERR | POLLRDHUP | POLLNVAL;

bool HungUp(int fd) noexcept {
    pollfd connection{fd, POLLRDHUP, 0};
    return ::poll(&connection, 1, 0) > 0 && (connection.revents & kGone) != 0;
}

xcb_connection_t* XcbConnection() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return nullptr;
    }
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

DisplayWatch::DisplayWatch(QWidget& window, std::function<void()> onLost)
    : window_(window), onLost_(std::move(onLost)) {
    xcb_connection_t* connection = XcbConnection();
    if (connection == nullptr) {
        return;
    }
    quitFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (quitFd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    connection_ = connection;
    displayFd_ = xcb_get_file_descriptor(connection);
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        ::close(quitFd_);
        throw;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DisplayWatch::~DisplayWatch() {
    if (connection_ == nullptr) {
        return;
    }
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(quitFd_, &one, sizeof one);
    thread_.join();
    ::close(quitFd_);
}

bool DisplayWatch::Lost() const noexcept {
    if (lost_.load()) {
        return true;
    }
    // The watch's thread may not have run yet: ask the X library (what Qt looks at) and the
    // system directly.
    return connection_ != nullptr &&
           (xcb_connection_has_error(static_cast<xcb_connection_t*>(connection_)) != 0 ||
            HungUp(displayFd_));
}

void DisplayWatch::Run() {
    for (;;) {
        const short events = WaitForEventOrQuit(displayFd_, POLLRDHUP, quitFd_);
        if (events == 0) {
            return;
        }
        if ((events & kGone) != 0) {
            lost_.store(true);
            onLost_();
            return;
        }
    }
}

bool DisplayWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    constexpr std::uint8_t kSentByAClient = 0x80;
    if ((event->response_type & ~kSentByAClient) == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (window_.internalWinId() != 0 && destroyed->window == window_.internalWinId()) {
            // Another program destroyed the window: nothing is left to show or click. The
            // window's own rule keeps the close until a handler that runs has returned.
            window_.close();
        }
    }
    return false;
}

}  // namespace lirandol
