// SPDX-License-Identifier: GPL-3.0-or-later
// The error every serial-link failure raises: the system's own message for the user, the kind of
// failure under a stable name for scripts, and the operating system's error code with its
// category beside them for a trace (never shown in the error box).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace lirandol {

// Which step failed: it decides the message.
enum class ComError {
    NotFound,            // open: the port does not exist (also a name that leads outside /dev)
    OwnTerminal,         // open: the port is the terminal the program itself runs in
    Busy,                // open: another program holds the port
    PermissionDenied,    // open, Linux: the user may not open serial devices
    SetupComm,           // open: buffer sizes, or any other failure to open the device
    OpenTimedOut,        // open: the system's open did not return within the owner's limit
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

// What went wrong, for whoever acts on it without reading the message: a few kinds, each with a
// name that never changes (PortErrorKindName).
enum class PortErrorKind {
    NotFound,        // "not_found": no such port
    Busy,            // "busy": another program holds it
    NoPermission,    // "no_permission": the user may not open it
    OwnTerminal,     // "own_terminal": the terminal the program runs in
    OpenFailed,      // "open_failed": any other failure to open the device
    OpenTimedOut,    // "open_timed_out": the device did not open within the limit set for it
    SettingsFailed,  // "settings_failed": line settings, timeouts, modem lines or buffers refused
    WriteFailed,     // "write_failed"
    ReadFailed,      // "read_failed"
    DeviceGone,      // "device_gone": the device went away (a USB adapter pulled out)
    ThreadFailed,    // "thread_failed": the system gave no thread for the port
    PortListFailed,  // "port_list_failed": the list of serial ports cannot be read
};

// The stable ASCII name of each kind.
std::string_view PortErrorKindName(PortErrorKind kind);

// The kind a failure of `step` with `osError` is: the step's own kind, except that a failure of
// a port already opened whose code says the device has gone is DeviceGone.
PortErrorKind KindOfFailure(ComError step, const std::error_code& osError);

// An OS error code of the platform the program runs on (errno on POSIX, GetLastError() on
// Windows) with its category: generic for errno, system for GetLastError. 0: none (empty).
std::error_code PlatformErrorCode(int osError);

class EComPort : public std::runtime_error {
  public:
    // `osError` is the platform's own code (see PlatformErrorCode), 0 when there is none.
    explicit EComPort(ComError kind, int osError = 0);
    // The same with a text of its own in place of ComErrorMessage(kind).
    EComPort(ComError kind, int osError, const std::string& message);
    EComPort(ComError kind, std::error_code osError);
    // With a kind that the step alone does not tell (a thread the system would not start).
    EComPort(ComError kind, PortErrorKind errorKind, std::error_code osError);
    EComPort(ComError kind, PortErrorKind errorKind, std::error_code osError,
             const std::string& message);

    // The step that failed, which decides the message.
    ComError FailedStep() const noexcept { return kind_; }
    PortErrorKind ErrorKind() const noexcept { return errorKind_; }
    // The OS code with its category; empty when the failure had none.
    const std::error_code& OsCode() const noexcept { return osError_; }
    // Its value alone: errno on POSIX, GetLastError() on Windows; 0 when there was none.
    int OsError() const noexcept { return osError_.value(); }

  private:
    ComError kind_;
    PortErrorKind errorKind_;
    std::error_code osError_;
};

}  // namespace lirandol
