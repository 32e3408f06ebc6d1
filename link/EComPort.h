// The error every serial-link failure raises: the system's own message for the user, and the
// operating system's error code beside it for a trace (never shown in the error box).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lirandol {

enum class ComError {
    NotFound,            // open: the port does not exist (also a name that leads outside /dev)
    OwnTerminal,         // open: the port is the terminal the program itself runs in
    Busy,                // open: another program holds the port
    PermissionDenied,    // open, Linux: the user may not open serial devices
    SetupComm,           // open: buffer sizes, or any other failure to open the device
    SetCommState,        // open: line settings
    SetCommTimeouts,     // open: timeouts
    PurgeComm,           // clearing buffers, or aborting pending I/O at close
    EscapeCommFunction,  // DTR or RTS cannot be changed
    Write,               // a write cannot be started or does not complete
    Read,                // a read cannot be started or does not complete
    Registry,            // the list of serial ports cannot be read
};

// The user-visible text of each error, to the letter.
std::string_view ComErrorMessage(ComError kind);

// PermissionDenied's text naming the group the device belongs to ("dialout" on Debian, "uucp" on
// Arch); ComErrorMessage's own text, which names dialout, when the group has no name.
std::string PermissionDeniedMessage(std::string_view group);

class EComPort : public std::runtime_error {
  public:
    explicit EComPort(ComError kind, int osError = 0);
    // The same with a text of its own in place of ComErrorMessage(kind).
    EComPort(ComError kind, int osError, const std::string& message);

    ComError Kind() const noexcept { return kind_; }
    // errno on POSIX, GetLastError() on Windows; 0 when the failure had no OS code.
    int OsError() const noexcept { return osError_; }

  private:
    ComError kind_;
    int osError_;
};

}  // namespace lirandol
