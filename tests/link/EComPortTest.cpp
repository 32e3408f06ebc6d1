// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of port failure under their stable names, the kind each failed step with its OS code
// is, and the OS code kept with its category beside the message.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "link/EComPort.h"

namespace lirandol::test {
namespace {

// One row of the name table: a kind and the exact text PortErrorKindName must return for it.
struct KindName {
    PortErrorKind kind;
    const char* name;
};

// The names are compared as exact strings, so renaming one here or in PortErrorKindName breaks the
// match; the table has twelve rows.
TEST(PortErrorKind, EachKindHasItsStableName) {
    const KindName table[] = {
        {PortErrorKind::NotFound, "not_found"},
        {PortErrorKind::Busy, "busy"},
        {PortErrorKind::NoPermission, "no_permission"},
        {PortErrorKind::OwnTerminal, "own_terminal"},
        {PortErrorKind::OpenFailed, "open_failed"},
        {PortErrorKind::OpenTimedOut, "open_timed_out"},
        {PortErrorKind::SettingsFailed, "settings_failed"},
        {PortErrorKind::WriteFailed, "write_failed"},
        {PortErrorKind::ReadFailed, "read_failed"},
        {PortErrorKind::DeviceGone, "device_gone"},
        {PortErrorKind::ThreadFailed, "thread_failed"},
        {PortErrorKind::PortListFailed, "port_list_failed"},
    };
    for (const KindName& row : table) {
        EXPECT_EQ(PortErrorKindName(row.kind), row.name);
    }
}

// A failed step, the OS code it carried (empty where there was none), and the kind EComPort must
// derive from that pair.
struct StepKind {
    ComError step;
    std::error_code code;
    PortErrorKind kind;
};

// Builds a generic-category code from a portable errc value, which keeps the table rows short.
std::error_code Errc(std::errc code) {
    return std::make_error_code(code);
}

// Most rows map the step to its own kind whatever the code is: SetupComm gives OpenFailed, and the
// state, timeout, escape and purge steps give SettingsFailed. io_error on a write or a read,
// no_such_device_or_address on a read and no_such_device on SetCommState become DeviceGone
// instead. no_such_device on NotFound stays NotFound.
TEST(PortErrorKind, IsTheFailedStepsOwnUnlessTheDeviceHasGone) {
    const StepKind table[] = {
        {ComError::NotFound, Errc(std::errc::no_such_file_or_directory), PortErrorKind::NotFound},
        // An open that has not got hold of the device yet: a "gone" code means it was not there.
        {ComError::NotFound, Errc(std::errc::no_such_device), PortErrorKind::NotFound},
        {ComError::OwnTerminal, {}, PortErrorKind::OwnTerminal},
        {ComError::Busy, Errc(std::errc::device_or_resource_busy), PortErrorKind::Busy},
        {ComError::PermissionDenied, Errc(std::errc::permission_denied),
         PortErrorKind::NoPermission},
        {ComError::SetupComm, Errc(std::errc::invalid_argument), PortErrorKind::OpenFailed},
        {ComError::SetupComm, {}, PortErrorKind::OpenFailed},
        {ComError::OpenTimedOut, {}, PortErrorKind::OpenTimedOut},
        {ComError::SetCommState, Errc(std::errc::invalid_argument), PortErrorKind::SettingsFailed},
        {ComError::SetCommTimeouts, Errc(std::errc::invalid_argument),
         PortErrorKind::SettingsFailed},
        {ComError::EscapeCommFunction, Errc(std::errc::not_a_stream),
         PortErrorKind::SettingsFailed},
        {ComError::PurgeComm, {}, PortErrorKind::SettingsFailed},
        {ComError::Write, {}, PortErrorKind::WriteFailed},
        {ComError::Write, Errc(std::errc::stream_timeout), PortErrorKind::WriteFailed},
        {ComError::Read, Errc(std::errc::resource_unavailable_try_again),
         PortErrorKind::ReadFailed},
        {ComError::Write, Errc(std::errc::io_error), PortErrorKind::DeviceGone},
        {ComError::Read, Errc(std::errc::io_error), PortErrorKind::DeviceGone},
        {ComError::Read, Errc(std::errc::no_such_device_or_address), PortErrorKind::DeviceGone},
        {ComError::SetCommState, Errc(std::errc::no_such_device), PortErrorKind::DeviceGone},
        {ComError::Registry, Errc(std::errc::no_such_file_or_directory),
         PortErrorKind::PortListFailed},
    };
    for (const StepKind& row : table) {
        const EComPort error(row.step, row.code);
        // Kinds are compared by name, so a failing row prints readable text rather than enum
        // numbers.
        EXPECT_EQ(PortErrorKindName(error.ErrorKind()), PortErrorKindName(row.kind))
            << error.what() << ", " << row.code.message();
        // In every row the message comes from the step alone, so the DeviceGone rows still read as
        // write, read or settings errors.
        EXPECT_EQ(error.what(), std::string(ComErrorMessage(row.step)));
        // The code that was passed in is kept as it was, an empty one included.
        EXPECT_EQ(error.OsCode(), row.code);
    }
}

// On Windows a bare integer is taken as a system-category code and elsewhere as a generic-category
// one, so the same 5 compares equal under the platform's category.
TEST(EComPort, KeepsThePlatformsCodeWithItsCategoryAndItsMessage) {
#ifdef _WIN32
    const std::error_category& platform = std::system_category();
#else
    const std::error_category& platform = std::generic_category();
#endif
    const EComPort write(ComError::Write, 5);
    EXPECT_EQ(write.OsError(), 5);
    EXPECT_EQ(write.OsCode(), std::error_code(5, platform));
    EXPECT_STREQ(write.what(), "Ошибка записи в порт");

    // Without a code, OsCode is empty, OsError reads 0 and the kind still follows the step.
    const EComPort none(ComError::Read);
    EXPECT_FALSE(none.OsCode());
    EXPECT_EQ(none.OsError(), 0);
    EXPECT_EQ(none.ErrorKind(), PortErrorKind::ReadFailed);

    // A kind the step does not tell: the message stays the step's.
    const EComPort thread(ComError::SetupComm, PortErrorKind::ThreadFailed,
                          Errc(std::errc::resource_unavailable_try_again));
    // With an explicit kind, that kind overrides what the step would give, while what() still
    // comes from the step and OsCode from the code that was passed in.
    EXPECT_EQ(thread.ErrorKind(), PortErrorKind::ThreadFailed);
    EXPECT_STREQ(thread.what(), "Ошибка функции SetupComm");
    EXPECT_EQ(thread.OsCode(), Errc(std::errc::resource_unavailable_try_again));
}

}  // namespace
}  // namespace lirandol::test
