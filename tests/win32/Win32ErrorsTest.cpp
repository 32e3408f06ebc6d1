#include <gtest/gtest.h>
#include <windows.h>

#include <initializer_list>

#include "common/WideText.h"
#include "link/win32/Win32Errors.h"

namespace lirandol {
namespace {

TEST(Win32Errors, OpenFailuresNameTheirMessage) {
    struct Case {
        DWORD error;
        ComError kind;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, ComError::NotFound},     {ERROR_PATH_NOT_FOUND, ComError::NotFound},
        {ERROR_ACCESS_DENIED, ComError::Busy},          {ERROR_SHARING_VIOLATION, ComError::Busy},
        {ERROR_INVALID_NAME, ComError::SetupComm},      {ERROR_GEN_FAILURE, ComError::SetupComm},
        {ERROR_NOT_ENOUGH_MEMORY, ComError::SetupComm},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenErrorKind(c.error), c.kind) << "error " << c.error;
    }
    EXPECT_EQ(ComErrorMessage(OpenErrorKind(ERROR_ACCESS_DENIED)), "Порт занят другой программой");
}

TEST(Win32Errors, AnUnpluggedAdapterIsRecognisedByEachOfItsCodes) {
    for (DWORD error : std::initializer_list<DWORD>{
             ERROR_DEVICE_REMOVED, ERROR_BAD_COMMAND, ERROR_OPERATION_ABORTED, ERROR_INVALID_HANDLE,
             ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED, ERROR_ACCESS_DENIED}) {
        EXPECT_TRUE(MeansDeviceGone(error)) << "error " << error;
    }
    for (DWORD error :
         std::initializer_list<DWORD>{ERROR_SUCCESS, ERROR_INVALID_PARAMETER, ERROR_IO_PENDING,
                                      ERROR_TIMEOUT, ERROR_NOT_ENOUGH_MEMORY}) {
        EXPECT_FALSE(MeansDeviceGone(error)) << "error " << error;
    }
}

TEST(WideText, RussianTextAndPortNamesRoundTrip) {
    for (const char* text : {"COM3", "Порт занят другой программой", "Lirandol. История версий"}) {
        const std::wstring wide = Utf8ToWide(text);
        EXPECT_FALSE(wide.empty());
        EXPECT_EQ(WideToUtf8(wide), text);
    }
    EXPECT_EQ(Utf8ToWide("Найти порт"), L"\u041d\u0430\u0439\u0442\u0438 \u043f\u043e\u0440\u0442");
    EXPECT_TRUE(Utf8ToWide("\xff\xfe").empty());  // not UTF-8
    EXPECT_TRUE(Utf8ToWide("").empty());
}

}  // namespace
}  // namespace lirandol
