// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli.exe started as Windows starts it, from a command line in UTF-16: a journal named
// there under a Cyrillic folder is opened by that name, and what the tool writes to a pipe is
// UTF-8. (What it writes to a console is checked in a console: WineConsoleTest.sh.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/win32/WideText.h"

namespace lirandol {
namespace {

// The program's path as Windows names it (under wine a Linux path is on drive Z:).
std::wstring CliPath() {
    std::wstring path = Utf8ToWide(LIRANDOL_CLI_PATH);
    if (!path.empty() && path.front() == L'/') {
        path.insert(0, L"Z:");
    }
    for (wchar_t& c : path) {
        c = c == L'/' ? L'\\' : c;
    }
    return path;
}

struct Finished {
    DWORD exitCode = 0;
    std::string errorOutput;  // the bytes written to standard error
};

// Runs the program with `arguments` after its name, its standard error into a pipe.
Finished RunCli(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::wstring commandLine = L"\"" + CliPath() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    Finished finished;
    EXPECT_TRUE(started) << GetLastError();
    if (started) {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
            finished.errorOutput.append(chunk, got);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &finished.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return finished;
}

std::string ReadWholeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "no file " << WideToUtf8(path);
        return {};
    }
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    CloseHandle(file);
    return bytes;
}

TEST(CliOnWindows, AJournalUnderACyrillicFolderNamedOnTheCommandLineGetsTheRunsRow) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring top =
        std::wstring(temp) + L"lirandol-журнал-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring folder = top + L"\\Иван";
    const std::wstring journal = folder + L"\\журнал.csv";
    ASSERT_TRUE(CreateDirectoryW(top.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

    // No port of that name: the run fails at the open, and its row says so.
    const Finished finished = RunCli(L"program --port COM98 --journal \"" + journal + L"\"");
    EXPECT_EQ(finished.exitCode, 3u) << finished.errorOutput;
    const std::string rows = ReadWholeFile(journal);
    EXPECT_NE(rows.find(",COM98,"), std::string::npos) << rows;
    // To a pipe the message goes as UTF-8.
    EXPECT_NE(finished.errorOutput.find("COM98: Попытка открыть несуществующий COM-порт"),
              std::string::npos)
        << finished.errorOutput;

    DeleteFileW(journal.c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(top.c_str());
}

}  // namespace
}  // namespace lirandol
