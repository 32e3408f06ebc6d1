// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/MainUnit.h"

#include <commctrl.h>

#include <exception>
#include <string_view>
#include <utility>

#include "common/ScopeExit.h"
#include "common/win32/WideText.h"
#include "link/PortCommand.h"
#include "operations/ProgrammingRun.h"
#include "ui/LabelFit.h"
#include "ui/MainFormLayout.h"
#include "ui/win32/HistoryUnit.h"
#include "ui/win32/ShowErrorBox.h"
#include "ui/win32/WindowControls.h"

namespace lirandol {

namespace {

// After a search or a run: the focus on "Прошить" when it is enabled, else on "Найти порт".
// Disabling the button that had the focus took it away, and nothing gives it back.
void FocusNextStep(HWND progButton, HWND findPortButton) {
    SetFocus(IsWindowEnabled(progButton) ? progButton : findPortButton);
}

constexpr wchar_t kClassName[] = L"TMainForm";
// No border and no title bar: it can be neither moved nor sized. It still shows in the taskbar,
// and can be minimised from there.
constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
// A window that does not validate what it paints would come back at once: enough for every
// window of the program, and never an endless loop.
constexpr int kMostPaintsBetweenFrames = 64;

// Shown for an error that carries no message of its own.

HWND ControlNamed(const std::vector<CreatedControl>& controls, std::string_view name) {
    for (const CreatedControl& control : controls) {
        if (control.layout->name == name) {
            return control.handle;
        }
    }
    return nullptr;
}

}  // namespace

TMainForm::TMainForm(PortListSource ports, std::unique_ptr<SerialBackend> backend)
    : eu2ComPort(std::move(backend)), ports_(std::move(ports)) {
    ApplyEu2PortSettings(eu2ComPort);
    RegisterWindowClass(kClassName, &TMainForm::WindowProc);
    const DpiScale scale = ScreenScale();
    const RECT frame = CentredWindowRect(kStyle, kExStyle, scale(kMainFormLayout.clientWidth),
                                         scale(kMainFormLayout.clientHeight), nullptr);
    const std::wstring caption = Utf8ToWide(kMainFormLayout.caption);
    Handle = CreateWindowExW(kExStyle, kClassName, caption.c_str(), kStyle, frame.left, frame.top,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), this);
    mainFont_ = CreateWindowFont(kMainFormLayout.fontName, kMainFontHeight, scale);
    smallFont_ = CreateWindowFont(kMainFormLayout.fontName, kSmallFontHeight, scale);
    const auto controls = CreateControls(Handle, kMainFormLayout, scale, [this](int height) {
        return height == kSmallFontHeight ? smallFont_ : mainFont_;
    });
    Label1 = ControlNamed(controls, "Label1");
    Label2 = ControlNamed(controls, "Label2");
    FindPortButton = ControlNamed(controls, "FindPortButton");
    PortNameLabel = ControlNamed(controls, "PortNameLabel");
    SpeedButton1 = ControlNamed(controls, "SpeedButton1");
    ProgressBar = ControlNamed(controls, "ProgressBar");
    ProgButton = ControlNamed(controls, "ProgButton");
    ExitButton = ControlNamed(controls, "ExitButton");
    SetProgressMax(100);
    SetProgressPosition(0);

    // The event thread's hand-overs wake this window's queue; it runs them from there.
    const HWND window = Handle;
    eu2ComPort.Owner().SetWakeUp([window] { PostMessageW(window, kRunHandOversMessage, 0, 0); });
    eu2ComPort.OnRxChar = [this](TBComPort& Sender, int Count) { eu2ComPortRxChar(Sender, Count); };
}

TMainForm::~TMainForm() {
    eu2ComPort.OnRxChar = nullptr;
    eu2ComPort.Owner().SetWakeUp({});
    try {
        eu2ComPort.Close();
    } catch (...) {
        // The program is ending: releasing the object below lets go of the device all the same.
    }
    destroying_ = true;
    if (IsWindow(Handle)) {
        DestroyWindow(Handle);
    }
    DeleteObject(mainFont_);
    DeleteObject(smallFont_);
    if (portLabelFont_ != nullptr) {
        DeleteObject(portLabelFont_);
    }
}

void TMainForm::ShowCentred() {
    ShowWindow(Handle, SW_SHOW);
    UpdateWindow(Handle);
    SetForegroundWindow(Handle);
    SetFocus(FindPortButton);  // first in the tab order
}

std::string TMainForm::PortLabelText() const {
    return ControlText(PortNameLabel);
}

void TMainForm::SetPortLabelText(const std::string& text) {
    RECT before{};
    GetWindowRect(PortNameLabel, &before);
    MapWindowPoints(nullptr, Handle, reinterpret_cast<POINT*>(&before), 2);
    SetControlText(PortNameLabel, text);
    FitPortLabelFont();
    SizeLabelToText(PortNameLabel);
    // The static draws its new text at once, at the size it still has (wrapped, when the text is
    // longer); growing it then keeps those pixels and repaints only the new strip. So the whole
    // label is painted again, and the window where a longer label stood before.
    InvalidateRect(Handle, &before, TRUE);
    InvalidateRect(PortNameLabel, nullptr, TRUE);
    // Shown at once: the search waits a second after naming a port, processing no messages.
    UpdateWindow(Handle);
    UpdateWindow(PortNameLabel);
}

void TMainForm::FitPortLabelFont() {
    const ControlLayout& row = *FindControl(kMainFormLayout, "PortNameLabel");
    const DpiScale scale = ScreenScale();
    const int room = scale(row.left + RoomToTheRight(kMainFormLayout, row)) - scale(row.left);
    const int largest = scale(row.fontHeight);
    const int size = LargestFittingSize(largest, room, [this, largest](int pixels) {
        if (pixels == largest) {
            return TextWidthIn(PortNameLabel, mainFont_);
        }
        HFONT font = CreatePixelFont(kMainFormLayout.fontName, pixels);
        const int width = TextWidthIn(PortNameLabel, font);
        DeleteObject(font);
        return width;
    });
    HFONT font = size == largest ? mainFont_ : CreatePixelFont(kMainFormLayout.fontName, size);
    SendMessageW(PortNameLabel, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (portLabelFont_ != nullptr) {
        DeleteObject(portLabelFont_);
    }
    portLabelFont_ = font == mainFont_ ? nullptr : font;
}

void TMainForm::SetFindPortEnabled(bool enabled) {
    EnableWindow(FindPortButton, enabled ? TRUE : FALSE);
}

void TMainForm::SetProgEnabled(bool enabled) {
    EnableWindow(ProgButton, enabled ? TRUE : FALSE);
}

void TMainForm::SetExitEnabled(bool enabled) {
    EnableWindow(ExitButton, enabled ? TRUE : FALSE);
}

void TMainForm::SetProgressMax(int maximum) {
    SendMessageW(ProgressBar, PBM_SETRANGE32, 0, maximum);
}

void TMainForm::SetProgressPosition(int position) {
    SendMessageW(ProgressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    UpdateWindow(ProgressBar);  // the run lets no messages run between frames
    PaintBetweenFrames();
}

void TMainForm::PaintBetweenFrames() {
    // The run handles no input between frames (a click waits until it is over). But Windows takes
    // a window whose thread has not looked at its messages for 5 s for hung and puts a ghost
    // marked "Не отвечает" over it, and the run lasts 6.6 s; and what another window uncovered
    // would stay unpainted. So here only painting runs: the paint messages of this thread's
    // windows, and the bar's own timer, with which a themed bar moves its fill to the new
    // position. Looking at the queue is what tells Windows the window is alive.
    MSG message;
    for (int painted = 0; painted < kMostPaintsBetweenFrames &&
                          PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
         ++painted) {
        DispatchMessageW(&message);
    }
    while (PeekMessageW(&message, ProgressBar, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

void TMainForm::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the message loop, which ends on it once the handler has returned.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (!PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    RunHandOvers();
}

bool TMainForm::PressedWithEnter(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN) {
        return false;
    }
    const HWND button = message.hwnd;
    if (button != FindPortButton && button != ProgButton && button != ExitButton) {
        return false;
    }
    // The dialog manager would send Enter to the default button, which this window does not
    // have; so Enter presses the button that has the focus, once for a key held down: its
    // repeats would start the next step (the run after the search the first press started).
    constexpr LPARAM kKeyWasDown = 1 << 30;
    if ((message.lParam & kKeyWasDown) == 0 && IsWindowEnabled(button)) {
        OnCommand(button, BN_CLICKED);
    }
    return true;
}

bool TMainForm::PreTranslate(MSG& message) {
    if (HistoryForm != nullptr && IsWindow(HistoryForm->Handle) &&
        IsDialogMessageW(HistoryForm->Handle, &message)) {
        return true;
    }
    if (PressedWithEnter(message)) {
        return true;
    }
    return IsWindow(Handle) && IsDialogMessageW(Handle, &message);
}

template <typename Body>
void TMainForm::RunHandler(Body&& body) {
    const bool closeDue = handlers_.Run(std::forward<Body>(body), [this](std::string_view message) {
        ShowErrorBox(Handle, message);
    });
    if (closeDue) {
        DestroyWindow(Handle);
    }
}

void TMainForm::FindPortButtonClick() {
    RunHandler([this] {
        const ScopeExit focus([this] { FocusNextStep(ProgButton, FindPortButton); });
        SearchContext context{*this, eu2ComPort, clock_, searchState_, ports_};
        ::lirandol::FindPortButtonClick(context);
    });
}

void TMainForm::ProgButtonClick() {
    RunHandler([this] {
        const ScopeExit focus([this] { FocusNextStep(ProgButton, FindPortButton); });
        RunContext context{*this, eu2ComPort, clock_, searchState_};
        ::lirandol::ProgButtonClick(context);
    });
}

void TMainForm::SpeedButton1Click() {
    RunHandler([this] {
        if (HistoryForm != nullptr) {
            HistoryForm->Show();
        }
    });
}

void TMainForm::ExitButtonClick() {
    RunHandler([this] { RequestClose(); });
}

void TMainForm::eu2ComPortRxChar(TBComPort& Sender, int Count) {
    // An error here (a failed read) is not shown: it goes back to the port object, which then
    // stops notifying for the port that is open.
    ::lirandol::eu2ComPortRxChar(*this, clock_, searchState_, Sender, Count);
}

void TMainForm::RequestClose() {
    // Never under a handler that is still using the window: then the close waits for it.
    if (handlers_.MayCloseNow()) {
        DestroyWindow(Handle);
    }
}

void TMainForm::RunHandOvers() {
    try {
        eu2ComPort.Owner().RunPending();
    } catch (const std::exception& error) {
        // The port object keeps a failing notification to itself; nothing is expected here.
        ShowErrorBox(Handle, error.what());
    }
}

void TMainForm::OnCommand(HWND control, int notification) {
    if (control == SpeedButton1) {
        // A quick second click on a static comes as a double click: it is a click all the same.
        if (notification == STN_CLICKED || notification == STN_DBLCLK) {
            SpeedButton1Click();
        }
        return;
    }
    if (notification != BN_CLICKED) {
        return;
    }
    if (control == FindPortButton) {
        FindPortButtonClick();
    } else if (control == ProgButton) {
        ProgButtonClick();
    } else if (control == ExitButton) {
        ExitButtonClick();
    }
}

LRESULT TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.hwndItem == SpeedButton1) {
                DrawSpeedButton(item);
                return TRUE;
            }
            break;
        }
        case WM_CTLCOLORSTATIC: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            const auto control = reinterpret_cast<HWND>(lParam);
            SetTextColor(dc,
                         control == PortNameLabel ? RGB(255, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case kRunHandOversMessage:
            RunHandOvers();
            return 0;
        case WM_CLOSE:
            RequestClose();
            return 0;
        case WM_DESTROY:
            if (!destroying_) {
                PostQuitMessage(0);  // closing the main window ends the program
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TMainForm*>(create->lpCreateParams);
        form->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TMainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->HandleMessage(message, wParam, lParam);
}

int RunMessageLoop(TMainForm& mainForm) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!mainForm.PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace lirandol
