// Lirandol.exe: the Windows desktop program.
// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <exception>

#include "ui/win32/HistoryUnit.h"
#include "ui/win32/MainUnit.h"
#include "ui/win32/ShowErrorBox.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    try {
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
