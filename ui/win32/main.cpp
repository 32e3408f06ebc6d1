// SPDX-License-Identifier: GPL-3.0-or-later
// Lirandol.exe: the Windows desktop program.
//
//   Lirandol.exe                   the main window
//   Lirandol.exe --bench [--ports NAME,NAME | --simulate] [--journal FILE] [--count N]
//                                  the bench window: every acceptor plugged in is programmed
// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "common/win32/WideText.h"
#include "ui/bench/BenchOptions.h"
#include "ui/win32/BenchUnit.h"
#include "ui/win32/HistoryUnit.h"
#include "ui/win32/MainUnit.h"
#include "ui/win32/ShowErrorBox.h"

namespace {

// Registers the comctl32 window classes the windows use (the progress bar). Microsoft's reference
// names no client before Vista for InitCommonControlsEx, so the program does not import it: it is
// looked up at run time, and the older InitCommonControls, which registers the same classes on
// every comctl32, stands in where it is missing. comctl32.dll stays loaded for the process: the
// classes live in it.
void RegisterCommonControls() {
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    if (comctl == nullptr)
        return;  // creating the progress bar then fails with its own error
    using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    using Init = void(WINAPI*)();
    FARPROC initEx = GetProcAddress(comctl, "InitCommonControlsEx");
    if (initEx != nullptr) {
        INITCOMMONCONTROLSEX controls{
            sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
        if (reinterpret_cast<InitEx>(reinterpret_cast<void (*)()>(initEx))(&controls))
            return;
    }
    FARPROC init = GetProcAddress(comctl, "InitCommonControls");
    if (init != nullptr)
        reinterpret_cast<Init>(reinterpret_cast<void (*)()>(init))();
}

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(lirandol::WideToUtf8(words[i]));
    }
    LocalFree(words);
    return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RegisterCommonControls();
    try {
        const lirandol::ParsedBench bench = lirandol::ParseBenchArguments(Arguments());
        if (!bench.error.empty()) {
            lirandol::ShowErrorBox(nullptr, bench.error);
            return 2;
        }
        if (bench.bench) {
            lirandol::TBenchForm BenchForm(bench.options);
            BenchForm.ShowCentred();
            return lirandol::RunMessageLoop(BenchForm);
        }
        // The first window created is the main window; the history window starts hidden.
        lirandol::TMainForm MainForm;
        lirandol::THistoryForm HistoryForm(MainForm.Handle);
        MainForm.SetHistoryForm(&HistoryForm);
        MainForm.ShowCentred();
        return lirandol::RunMessageLoop(MainForm);
    } catch (const std::exception& error) {
        lirandol::ShowErrorBox(nullptr, error.what());
        return 1;
    }
}
