// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <windows.h>

#include <initializer_list>

#include "common/win32/WideText.h"
#include "link/win32/Win32Errors.h"

namespace lirandol {
namespace {

// Each case pairs a code that opening the port can fail with and the ComError kind OpenErrorKind
// must give it, so one kind can stand for several codes: both "not found" codes give NotFound, and
// both access and sharing refusals give Busy.
TEST(Win32Errors, OpenFailuresNameTheirMessage) {
    struct Case {
        DWORD error;
        ComError kind;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, ComError::NotFound},
        {ERROR_PATH_NOT_FOUND, ComError::NotFound},
        {ERROR_ACCESS_DENIED, ComError::Busy},
        {ERROR_SHARING_VIOLATION, ComError::Busy},
        {ERROR_INVALID_NAME, ComError::SetupComm},
        {ERROR_GEN_FAILURE, ComError::SetupComm},
        {ERROR_NOT_ENOUGH_MEMORY, ComError::SetupComm},
        // A Bluetooth port that answers after seconds; a port whose adapter has gone.
        {ERROR_SEM_TIMEOUT, ComError::SetupComm},
        {kErrorNoSuchDevice, ComError::SetupComm},
    };
    // The loop shares one assertion, so the streamed code is what tells a failing case apart in
    // the output.
    for (const Case& c : cases) {
        EXPECT_EQ(OpenErrorKind(c.error), c.kind) << "error " << c.error;
    }
    // Checks the user-facing text that ComErrorMessage gives the Busy kind, reached here through
    // its code.
    EXPECT_EQ(ComErrorMessage(OpenErrorKind(ERROR_ACCESS_DENIED)), "Порт занят другой программой");
}

// ERROR_GEN_FAILURE, ERROR_ACCESS_DENIED and ERROR_FILE_NOT_FOUND give SetupComm, Busy and
// NotFound at open, yet count as a vanished device here: the judgment at open and the one on a
// port in use are separate.
TEST(Win32Errors, AnUnpluggedAdapterIsRecognisedByEachOfItsCodes) {
    // usbser leaves the port behind its pulled-out adapter: "file not found", "no such device".
    for (DWORD error : std::initializer_list<DWORD>{
             ERROR_DEVICE_REMOVED, ERROR_BAD_COMMAND, ERROR_OPERATION_ABORTED, ERROR_INVALID_HANDLE,
             ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED, ERROR_ACCESS_DENIED,
             ERROR_FILE_NOT_FOUND, kErrorNoSuchDevice}) {
        EXPECT_TRUE(MeansDeviceGone(error)) << "error " << error;
    }
    // A pending overlapped call, a plain timeout or low memory must not be taken for a removed
    // adapter.
    for (DWORD error :
         std::initializer_list<DWORD>{ERROR_SUCCESS, ERROR_INVALID_PARAMETER, ERROR_IO_PENDING,
                                      ERROR_TIMEOUT, ERROR_NOT_ENOUGH_MEMORY}) {
        EXPECT_FALSE(MeansDeviceGone(error)) << "error " << error;
    }
}

// ERROR_SEM_TIMEOUT marks only a timed-out write and ERROR_TIMEOUT neither, so the two timeout
// codes must not be confused.
TEST(Win32Errors, DriverAnswersThatAreNoFaultOfThePort) {
    struct Case {
        DWORD error;
        bool noModemLines;
        bool writeTimedOut;
    };
    const Case cases[] = {
        {ERROR_NOT_SUPPORTED, true, false},     {ERROR_INVALID_FUNCTION, true, false},
        {ERROR_INVALID_PARAMETER, true, false}, {ERROR_SEM_TIMEOUT, false, true},
        {ERROR_GEN_FAILURE, false, false},      {ERROR_DEVICE_REMOVED, false, false},
        {ERROR_TIMEOUT, false, false},          {ERROR_SUCCESS, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeansNoModemLines(c.error), c.noModemLines) << "error " << c.error;
        EXPECT_EQ(MeansWriteTimedOut(c.error), c.writeTimedOut) << "error " << c.error;
    }
}

TEST(WideText, RussianTextAndPortNamesRoundTrip) {
    for (const char* text : {"COM3", "Порт занят другой программой", "Lirandol. История версий"}) {
        const std::wstring wide = Utf8ToWide(text);
        // Checks that the conversion did not fail: a failed conversion gives an empty string.
        EXPECT_FALSE(wide.empty());
        EXPECT_EQ(WideToUtf8(wide), text);
    }
    EXPECT_EQ(Utf8ToWide("Найти порт"), L"\u041d\u0430\u0439\u0442\u0438 \u043f\u043e\u0440\u0442");
    // Empty input gives empty output, so an empty result alone cannot tell failure from empty
    // input; the other checks use non-empty text.
    EXPECT_TRUE(Utf8ToWide("").empty());
    // Outside the Basic Multilingual Plane: a surrogate pair each way.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), L"\xD83D\xDE00");
    EXPECT_EQ(WideToUtf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

TEST(WideText, InvalidInputGivesNothingOnEveryWindowsVersion) {
    // Refused by the program itself, so that no Windows version's own leniency lets it through.
    for (const char* text : {"\xff\xfe", "COM\xC0\xB3", "\xED\xA0\x80", "\xE2\x82", "\x80"}) {
        // Every malformed sequence must give an empty string, not a partial conversion or
        // replacement characters.
        EXPECT_TRUE(Utf8ToWide(text).empty()) << text;
    }
    // The last literal is split in two because "\xD83Db" would be read as one hex escape that
    // swallows the b; adjacent literals join after escapes are parsed.
    for (const wchar_t* text : {L"\xD800", L"COM\xDC00", L"\xDE00\xD83D",
                                L"a\xD83D"
                                L"b"}) {
        EXPECT_TRUE(WideToUtf8(text).empty());
    }
}

}  // namespace
}  // namespace lirandol
