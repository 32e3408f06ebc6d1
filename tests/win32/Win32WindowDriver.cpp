// SPDX-License-Identifier: GPL-3.0-or-later
// The window contract on the Win32 front end: its windows in this process under wine, driven
// through window messages, against the virtual acceptors behind COM5 and COM6.
#include "tests/win32/Win32WindowDriver.h"

// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <utility>

#include "common/win32/WideText.h"
#include "link/ComPortList.h"
#include "ui/FormLayout.h"
#include "ui/HistoryFormLayout.h"
#include "ui/MainFormLayout.h"
#include "ui/win32/ShowErrorBox.h"
#include "ui/win32/WindowControls.h"

namespace lirandol::test {
namespace {

constexpr wchar_t kPosterClass[] = L"LirandolTestPoster";
constexpr UINT kRunQueuedMessage = WM_APP + 20;

// Runs the one action the driver stored through the pointer kept in GWLP_USERDATA; other messages
// go to the default procedure.
LRESULT CALLBACK PosterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunQueuedMessage) {
        auto* queued =
            reinterpret_cast<std::function<void()>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (queued != nullptr && *queued) {
            // Moving the action out first empties the slot before it runs, so the action may queue
            // another without destroying itself, and a second posted message finds nothing to run.
            const std::function<void()> run = std::exchange(*queued, {});
            run();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class once per process through the static's initialiser, then makes a message-only
// window (HWND_MESSAGE) that is never shown but receives posted messages. A posted action runs
// only when this thread's message loop next dispatches, which may be inside a modal loop the
// window entered. `queued` must outlive the window, since PosterProc dereferences it.
HWND CreatePoster(std::function<void()>* queued) {
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = PosterProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kPosterClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
    HWND poster = CreateWindowExW(0, kPosterClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    // Until this call the user data is zero, which is why PosterProc checks for null.
    SetWindowLongPtrW(poster, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queued));
    return poster;
}

// RECT holds edges, Rect holds origin and size: {10, 20, 110, 70} gives {10, 20, 100, 50}.
Rect FromRect(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

LONG_PTR StyleOf(HWND window) {
    return GetWindowLongPtrW(window, GWL_STYLE);
}

HFONT FontHandleOf(HWND control) {
    return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

// A static reports clicks from the mouse only: press and release inside it.
void ClickStatic(HWND control) {
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

}  // namespace

// The main form lists ports through driver.ports_ when a test has set it, else through the
// registry. The history form takes main.Handle, so main must already exist. The error-box hook
// captures the driver by reference and records each box's title and text as UTF-8 in boxes_.
Win32WindowDriver::Windows::Windows(Win32WindowDriver& driver,
                                    std::unique_ptr<SerialBackend> backend)
    : main(
          [&driver](std::vector<std::string>& list) {
              if (driver.ports_) {
                  driver.ports_(list);
              } else {
                  GetComPortList(list);
              }
          },
          std::move(backend)),
      history(main.Handle) {
    main.SetHistoryForm(&history);
    main.ShowCentred();
    SetErrorBoxHookForTests(
        [&driver](const std::wstring& text, const std::wstring& title, UINT type) {
            // Every box the window shows is the error box.
            EXPECT_EQ(type, static_cast<UINT>(MB_ICONERROR | MB_OK));
            driver.boxes_.push_back({WideToUtf8(title), WideToUtf8(text)});
        });
}

// Clearing the hook keeps later boxes from reaching a driver whose windows are gone.
Win32WindowDriver::Windows::~Windows() {
    SetErrorBoxHookForTests({});
}

Win32WindowDriver::Win32WindowDriver()
    : windows_(std::make_unique<Windows>(*this, CreatePlatformBackend())),
      poster_(CreatePoster(&queued_)) {}

// The poster holds a pointer to queued_, so it is destroyed here, while queued_ is still alive.
Win32WindowDriver::~Win32WindowDriver() {
    DestroyWindow(poster_);
}

// The old windows are destroyed before the new ones are made: ~Windows clears the error-box hook,
// so destroying them after the new constructor ran would wipe the hook it just installed.
std::string Win32WindowDriver::BusyPort() {
    // Wine lets a second program open a port that one holds, so the refusal is scripted: the
    // window is made again on a line whose first open is refused as Windows refuses it.
    line_ = std::make_shared<ScriptedLine>();
    line_->FailOn(BackendOp::OpenDevice, ComError::Busy, 1, ERROR_ACCESS_DENIED);
    windows_.reset();
    windows_ = std::make_unique<Windows>(*this, std::make_unique<ScriptedBackend>(line_));
    return "COM3";
}

// Looks for the exact log entry "OpenDevice <port>", so it works only after BusyPort has put a
// scripted line in place.
bool Win32WindowDriver::Opened(const std::string& port) {
    if (!line_) {
        ADD_FAILURE() << "only the opens on the scripted line are known here";
        return false;
    }
    const std::vector<std::string> log = line_->Log();
    return std::find(log.begin(), log.end(), "OpenDevice " + port) != log.end();
}

// Deliberately empty: the check happens outside this process, after it ends.
void Win32WindowDriver::ExpectTheAcceptorHoldsTheImage() {
    // The acceptor behind COM6 is the harness's: it checks, once this program has ended, that
    // COM6 took the whole image in whole frames (run-windows-tests.sh: --expect com6=image).
}

int Win32WindowDriver::Scaled(int designPixels) {
    return ScreenScale()(designPixels);
}

Rect Win32WindowDriver::Screen() {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The screen rectangle of the whole window, frame included; Client instead always has its origin
// at 0,0.
Rect Win32WindowDriver::Frame(Window window) {
    RECT rect{};
    GetWindowRect(Handle(window), &rect);
    return FromRect(rect);
}

Rect Win32WindowDriver::Client(Window window) {
    RECT rect{};
    GetClientRect(Handle(window), &rect);
    return FromRect(rect);
}

std::string Win32WindowDriver::Caption(Window window) {
    return ControlText(Handle(window));
}

bool Win32WindowDriver::HasTitleBar(Window window) {
    return (StyleOf(Handle(window)) & WS_CAPTION) != 0;  // a border or a title bar
}

bool Win32WindowDriver::Resizable(Window window) {
    return (StyleOf(Handle(window)) & WS_THICKFRAME) != 0;
}

// FindWindowExW with a null parent walks the top-level windows of the class, each call continuing
// after the last one found, so hidden history windows are skipped in the count.
int Win32WindowDriver::ShownHistoryWindows() {
    int shown = 0;
    for (HWND window = FindWindowExW(nullptr, nullptr, L"THistoryForm", nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, L"THistoryForm", nullptr)) {
        shown += IsWindowVisible(window) != FALSE ? 1 : 0;
    }
    return shown;
}

// Looks the name up in a fixed table; any other name gives nullptr. Memo1 is the only entry that
// belongs to the history form.
HWND Win32WindowDriver::Control(std::string_view control) {
    TMainForm& form = Main();
    const std::pair<std::string_view, HWND> fields[] = {
        {"Label1", form.Label1},
        {"Label2", form.Label2},
        {"FindPortButton", form.FindPortButton},
        {"PortNameLabel", form.PortNameLabel},
        {"SpeedButton1", form.SpeedButton1},
        {"ProgressBar", form.ProgressBar},
        {"ProgButton", form.ProgButton},
        {"ExitButton", form.ExitButton},
        {"Memo1", History().Memo1},
    };
    for (const auto& [fieldName, handle] : fields) {
        if (fieldName == control) {
            return handle;
        }
    }
    return nullptr;
}

// MapWindowPoints treats the RECT as two POINTs and maps them from screen coordinates to the
// parent's client coordinates: at screen (110, 220), with the parent's client area at (100, 200),
// the result is (10, 20).
Rect Win32WindowDriver::Geometry(std::string_view control) {
    const HWND handle = Control(control);
    RECT rect{};
    GetWindowRect(handle, &rect);
    MapWindowPoints(nullptr, GetParent(handle), reinterpret_cast<POINT*>(&rect), 2);
    return FromRect(rect);
}

std::string Win32WindowDriver::Text(std::string_view control) {
    return ControlText(Control(control));
}

// The height is the tmHeight of the control's own font selected into its DC; the DC's previous
// object is put back before the DC is released.
Rect Win32WindowDriver::TextExtent(std::string_view control) {
    const HWND handle = Control(control);
    const HFONT font = FontHandleOf(handle);
    HDC dc = GetDC(handle);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(handle, dc);
    return {0, 0, TextWidthIn(handle, font), static_cast<int>(metrics.tmHeight)};
}

// A negative lfHeight gives the character height and a positive one the cell height; both are
// returned as a magnitude, so -12 and 12 both give 12.
FontInfo Win32WindowDriver::Font(std::string_view control) {
    LOGFONTW logFont{};
    GetObjectW(FontHandleOf(Control(control)), sizeof logFont, &logFont);
    return {WideToUtf8(logFont.lfFaceName),
            logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight};
}

bool Win32WindowDriver::Enabled(std::string_view control) {
    return IsWindowEnabled(Control(control)) != FALSE;
}

bool Win32WindowDriver::Shows(std::string_view control, ControlFlag flag) {
    const HWND handle = Control(control);
    const LONG_PTR style = StyleOf(handle);
    switch (flag) {
        case kCentredText:
            // SS_CENTER is a value within the type bits, not a flag, so the masked type is
            // compared rather than tested bit by bit.
            return (style & SS_TYPEMASK) == SS_CENTER;
        case kRedText: {
            // The colour the window gives the static when it is drawn.
            HDC dc = GetDC(handle);
            // The parent sets the text colour on the DC it is handed for WM_CTLCOLORSTATIC, so
            // reading it back shows the colour used to draw; the returned brush is ignored.
            SendMessageW(GetParent(handle), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(handle));
            const COLORREF colour = GetTextColor(dc);
            ReleaseDC(handle, dc);
            return colour == RGB(255, 0, 0);
        }
        case kVerticalScrollBar:
            return (style & WS_VSCROLL) != 0;
        case kWordWrap:
            // A multiline edit without horizontal auto-scroll wraps its lines.
            return (style & ES_MULTILINE) != 0 && (style & ES_AUTOHSCROLL) == 0;
        case kEditable:
            return (style & ES_READONLY) == 0;
        default:
            return false;
    }
}

// For PBM_GETRANGE, a wParam of TRUE asks for the low limit and FALSE for the high one.
int Win32WindowDriver::ProgressMinimum() {
    return static_cast<int>(SendMessageW(Main().ProgressBar, PBM_GETRANGE, TRUE, 0));
}

int Win32WindowDriver::ProgressMaximum() {
    return static_cast<int>(SendMessageW(Main().ProgressBar, PBM_GETRANGE, FALSE, 0));
}

int Win32WindowDriver::ProgressPosition() {
    return static_cast<int>(SendMessageW(Main().ProgressBar, PBM_GETPOS, 0, 0));
}

// "a\nb" becomes "a\r\nb"; a CR already in front of the LF is not checked for, so "\r\n" becomes
// "\r\r\n".
std::string Win32WindowDriver::AsTheMemoHoldsIt(std::string_view text) {
    std::string held;  // an edit control ends its lines in CR LF
    for (char c : text) {
        if (c == '\n') {
            held += '\r';
        }
        held += c;
    }
    return held;
}

// The layout marks speed buttons as statics, which take no BM_CLICK, so they get a mouse press
// instead; names missing from kMainFormLayout get BM_CLICK.
void Win32WindowDriver::Click(std::string_view control) {
    const ControlLayout* row = FindControl(kMainFormLayout, control);
    if (row != nullptr && row->kind == ControlKind::SpeedButton) {
        ClickStatic(Control(control));
    } else {
        SendMessageW(Control(control), BM_CLICK, 0, 0);
    }
}

// Only one action waits at a time: a second call before the messages run replaces the first.
// Whether the main window is still visible just after the click is recorded for the test.
void Win32WindowDriver::ClickWhenMessagesNextRun(std::string_view control) {
    queued_ = [this, name = std::string(control)] {
        Click(name);
        shownJustAfterThatClick_ = IsWindowVisible(Main().Handle) != FALSE;
    };
    PostMessageW(poster_, kRunQueuedMessage, 0, 0);
}

// Only names in kMainFormControls are found; an empty string means no focus, or a focus on another
// window.
std::string Win32WindowDriver::Focused() {
    const HWND focus = GetFocus();
    for (const ControlLayout& row : kMainFormControls) {
        if (focus != nullptr && Control(row.name) == focus) {
            return std::string(row.name);
        }
    }
    return {};
}

void Win32WindowDriver::PressKey(Key key) {
    // As the system hands keyboard input to the thread: each message to the window that has the
    // focus at that moment, never to a disabled one, through the window's message loop (its
    // dialog manager first). The key's scan code and its transition bits.
    const bool space = key == Key::Space;
    // The lParam carries a repeat count of 1 in the low bits and the scan code from bit 16; the
    // key-up adds bits 30 and 31, the previous-state and transition bits.
    const LPARAM scanCode = space ? 0x39 : 0x1C;
    const LPARAM down = (scanCode << 16) | 1;
    const LPARAM up = static_cast<LPARAM>(0xC0000000U) | down;
    for (const auto& [message, flags] : {std::pair{WM_KEYDOWN, down}, std::pair{WM_KEYUP, up}}) {
        // The focus is read again before each message, because the key-down can move it or disable
        // the focused control.
        const HWND focus = GetFocus();
        if (focus == nullptr || IsWindowEnabled(focus) == FALSE) {
            continue;
        }
        MSG press{};
        press.hwnd = focus;
        press.message = static_cast<UINT>(message);
        press.wParam = space ? VK_SPACE : VK_RETURN;
        press.lParam = flags;
        press.time = GetTickCount();
        // PreTranslate gets the first chance at the key; true means it handled it, and the message
        // is then neither translated nor dispatched.
        if (!Main().PreTranslate(press)) {
            TranslateMessage(&press);
            DispatchMessageW(&press);
        }
    }
    Main().ProcessMessages();  // what the key left waiting
}

void Win32WindowDriver::PressKeyWhenMessagesNextRun(Key key) {
    queued_ = [this, key] {
        // The focus is recorded as it stands when the queued key arrives, before the press can
        // move it.
        focusedWhenThatKeyCame_ = Focused();
        PressKey(key);
    };
    PostMessageW(poster_, kRunQueuedMessage, 0, 0);
}

void Win32WindowDriver::TypeAtTheStartOfTheMemo(std::string_view text) {
    const HWND memo = History().Memo1;
    // An empty selection at 0 puts the caret at the start; EM_REPLACESEL then inserts there, as an
    // undoable change because wParam is TRUE.
    SendMessageW(memo, EM_SETSEL, 0, 0);
    // The temporary wide string lives until the end of the full expression, so its pointer stays
    // valid during the synchronous send.
    SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Utf8ToWide(text).c_str()));
}

// True means the history window still exists after WM_CLOSE, so the close did not destroy it.
bool Win32WindowDriver::CloseHistory() {
    SendMessageW(History().Handle, WM_CLOSE, 0, 0);
    return IsWindow(History().Handle) != FALSE;
}

bool Win32WindowDriver::ClosedOnce() {
    MSG message;
    // Removes the WM_QUIT it finds, so a second call returns false unless another quit has been
    // posted.
    const bool quit = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    return !IsWindow(Main().Handle) && quit;
}

// Any value other than Window::Main gives the history form.
HWND Win32WindowDriver::Handle(Window window) {
    return window == Window::Main ? Main().Handle : History().Handle;
}

namespace {

// Runs the window contract's tests on this driver; each call of the factory makes a new driver.
INSTANTIATE_TEST_SUITE_P(Win32, WindowContract,
                         ::testing::Values(WindowContractPlatform{
                             "WindowMessages",
                             [] { return std::make_unique<Win32WindowDriver>(); }}),
                         [](const auto& platform) { return platform.param.name; });

}  // namespace
}  // namespace lirandol::test
