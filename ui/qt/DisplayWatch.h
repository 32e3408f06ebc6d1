// SPDX-License-Identifier: GPL-3.0-or-later
// The X display going away under the program. Qt ends the process (exit status 1) the first time
// it processes events on a connection that has broken, wherever that is: in the middle of a
// programming run it would leave the port open, its exclusive flag set, busy for every other
// program. So the connection is watched on a thread of its own: once it breaks, the action in
// progress is asked to stop at its next safe point (between two frames, in a probe's wait), the
// window processes no Qt events any more, the port is closed as usual, and then the program
// ends. A main window that another program destroys (the process and its display living on) is
// closed, so that the program ends once the action in progress is over instead of running on
// without a window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <atomic>
#include <functional>
#include <thread>

class QWidget;

namespace lirandol {

class DisplayWatch : public QAbstractNativeEventFilter {
  public:
    // Watches the application's X connection; on any other platform it watches nothing.
    // `onLost` runs once, on the watch's thread, when the connection breaks. Raises
    // std::system_error when no descriptor or thread is to be had.
    DisplayWatch(QWidget& window, std::function<void()> onLost);
    ~DisplayWatch() override;
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    // Whether the connection has broken, as far as the system or the X library can tell now.
    // Any thread.
    bool Lost() const noexcept;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    void Run();

    QWidget& window_;
    std::function<void()> onLost_;
    void* connection_ = nullptr;  // the xcb connection, or null: nothing watched
    int displayFd_ = -1;
    int quitFd_ = -1;
    std::atomic<bool> lost_{false};
    std::thread thread_;
};

}  // namespace lirandol
