// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/SessionEnd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace lirandol {

// The counter starts at 0. Non-blocking, so a read or write never waits. Close-on-exec, so child
// processes do not inherit it.
SessionEnd::SessionEnd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

SessionEnd::~SessionEnd() {
    ::close(fd_);
}

void SessionEnd::Request() noexcept {
    // The token is set before the write, so the GUI thread that wakes on the descriptor already
    // sees the request.
    token_.Request();
    const std::uint64_t one = 1;
    // Adds 1 to the counter; a failed write is ignored.
    [[maybe_unused]] const ssize_t ignored = ::write(fd_, &one, sizeof one);
}

void SessionEnd::TakeWakeUp() noexcept {
    std::uint64_t count = 0;
    // One read resets the counter to 0, so several requests give a single wake-up.
    [[maybe_unused]] const ssize_t ignored = ::read(fd_, &count, sizeof count);
}

SessionEndWatch::SessionEndWatch(SessionEnd& end, QWidget& window)
    : notifier_(end.Descriptor(), QSocketNotifier::Read) {
    // The lambda keeps references, so `end` and `window` must outlive this watch.
    connect(&notifier_, &QSocketNotifier::activated, this, [&end, &window] {
        end.TakeWakeUp();
        // An error box waits for its OK, which nobody will click now.
        if (QWidget* modal = QApplication::activeModalWidget();
            modal != nullptr && modal != &window) {
            modal->close();
        }
        window.close();
    });
}

}  // namespace lirandol
