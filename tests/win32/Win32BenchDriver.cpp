// SPDX-License-Identifier: GPL-3.0-or-later
// The bench contract on the Win32 front end: the bench window in this process under wine, driven
// through window messages. Its adapters are COM5 to COM8, each a plain pseudo-terminal whose far
// end this test drives through wine-serial-harness (--peer, scripts/run-windows-tests.sh); an
// adapter is plugged in and pulled out as a serial driver does it, by entering its port in the
// registry's serial device map and taking it out again.
#include "tests/win32/HarnessPeers.h"

// commctrl.h needs windows.h before it (HarnessPeers.h brings it).
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "common/win32/WideText.h"
#include "link/PortWatcher.h"
#include "tests/support/TestFolder.h"
#include "tests/ui/contract/BenchContract.h"
#include "ui/win32/BenchUnit.h"
#include "ui/win32/WindowControls.h"

namespace lirandol::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFirstPort = 5;  // adapter 0 is COM5
constexpr const wchar_t* kMap = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Each test entry is named with this prefix and its port, so "COM6" is entered under
// "\Device\LirandolBenchCOM6"; the prefix differs from the watch test's, so the two tests' entries
// stay apart.
constexpr const wchar_t* kEntryPrefix = L"\\Device\\LirandolBench";

// The serial device map as the test's adapters leave it: wine enters every port it maps at its
// start, so the test's ports are taken out first (and put back at the end, for the programs the
// same wine runs next); then each is entered while its adapter is plugged in.
class SerialMap {
  public:
    // Every REG_SZ value whose data names one of the test's ports is deleted and remembered, with
    // its name, in taken_; if the map cannot be opened, nothing is taken or put back.
    explicit SerialMap(const std::vector<std::string>& ports) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, KEY_READ | KEY_SET_VALUE, &key) !=
            ERROR_SUCCESS) {
            return;  // no port installed at all
        }
        for (DWORD index = 0;;) {
            wchar_t name[256];
            DWORD nameChars = 256;
            wchar_t data[256] = {};
            // One character is held back from the zeroed buffer, so the data read always ends in a
            // terminator even if the stored string has none.
            DWORD dataBytes = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            // Any status other than success ends the walk, including the normal end of the values.
            if (RegEnumValueW(key, index, name, &nameChars, nullptr, &type,
                              reinterpret_cast<BYTE*>(data), &dataBytes) != ERROR_SUCCESS) {
                break;
            }
            const std::string port = WideToUtf8(data);
            if (type == REG_SZ && std::find(ports.begin(), ports.end(), port) != ports.end()) {
                taken_.emplace_back(name, data);
                RegDeleteValueW(key, name);  // the next value now has this index
            } else {
                ++index;
            }
        }
        RegCloseKey(key);
    }
    // Test entries are removed before the taken ones are restored under their own names, so no
    // port is listed twice; removing a value already gone fails quietly.
    ~SerialMap() {
        for (const std::string& port : entered_) {
            Remove(port);
        }
        for (const auto& [name, port] : taken_) {
            Set(name, port);
        }
    }
    SerialMap(const SerialMap&) = delete;
    SerialMap& operator=(const SerialMap&) = delete;

    // The lock guards only entered_; Remove does not touch it, so the pull threads can call Remove
    // while the test thread calls Enter.
    void Enter(const std::string& port) {
        EXPECT_TRUE(Set(EntryOf(port), Utf8ToWide(port))) << port;
        std::lock_guard lock(mutex_);
        entered_.push_back(port);
    }
    void Remove(const std::string& port) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, EntryOf(port).c_str());
            RegCloseKey(key);
        }
    }

  private:
    static std::wstring EntryOf(const std::string& port) { return kEntryPrefix + Utf8ToWide(port); }
    // Creates the map key if it is missing, as volatile; the size counts the terminator, so "COM5"
    // is 5 characters, 10 bytes.
    static bool Set(const std::wstring& name, const std::wstring& port) {
        HKEY key = nullptr;
        LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, nullptr, REG_OPTION_VOLATILE,
                                         KEY_SET_VALUE, nullptr, &key, nullptr);
        if (status == ERROR_SUCCESS) {
            status = RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(port.c_str()),
                                    static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        return status == ERROR_SUCCESS;
    }

    std::vector<std::pair<std::wstring, std::wstring>> taken_;
    std::mutex mutex_;
    std::vector<std::string> entered_;
};

// Adapter n is COM(5+n), so four adapters give COM5 to COM8.
std::vector<std::string> TestPorts() {
    std::vector<std::string> ports;
    for (int adapter = 0; adapter < kBenchAdapters; ++adapter) {
        ports.push_back("COM" + std::to_string(kFirstPort + adapter));
    }
    return ports;
}

// Reads one cell into a zeroed 512-character buffer; a longer text is cut to the buffer, and a
// cell with no text gives an empty string.
std::string CellText(HWND list, int row, int column) {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = static_cast<int>(std::size(text));
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return WideToUtf8(text);
}

class Win32BenchDriver final : public BenchDriver {
  public:
    // Members are built in declaration order, so the harness connection and the emptied serial map
    // are both ready before the body runs; the silent adapter is never told to answer, so opening
    // its port never draws a reply.
    Win32BenchDriver() : folder_(MakeTestFolder("lirandol-bench-window")), map_(TestPorts()) {
        for (int adapter = 0; adapter < kBenchAdapters; ++adapter) {
            if (adapter != kSilentAdapter) {
                peers_.AnswerEachOpen(adapter);
            }
        }
    }
    // The form goes first, so the window no longer uses the ports; the pull threads are then
    // joined, each within its own 60 s limit. After the body, map_ puts the registry back and
    // peers_ closes the connection.
    ~Win32BenchDriver() override {
        form_.reset();
        for (std::thread& pull : pulls_) {
            pull.join();
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // With framesBeforeGone above zero, the far end hangs up after that many frames' bytes; a
    // thread polls in 100 ms waits until those bytes arrive, then takes the port out of the map.
    // It gives up after 60 s, and the port then stays entered. Zero or less leaves the adapter in
    // for good.
    void Plug(int adapter, int framesBeforeGone) override {
        if (framesBeforeGone > 0) {
            const std::size_t bytes = static_cast<std::size_t>(framesBeforeGone) * kBenchFrameBytes;
            peers_.HangUpAfter(adapter, bytes);
            // The port leaves the map with its adapter, as its driver takes it out.
            pulls_.emplace_back([this, adapter, bytes] {
                const auto deadline = std::chrono::steady_clock::now() + 60s;
                while (!peers_.WaitForBytes(adapter, bytes, 100ms)) {
                    if (std::chrono::steady_clock::now() > deadline) {
                        return;
                    }
                }
                map_.Remove(PortName(adapter));
            });
        }
        // The hang-up is arranged before the port enters the map, so it is in place before the
        // program can open the port.
        map_.Enter(PortName(adapter));
    }
    // The adapter must lie in [0, kBenchAdapters), or the index goes past the list.
    std::string PortName(int adapter) override {
        return TestPorts()[static_cast<std::size_t>(adapter)];
    }
    std::vector<std::uint8_t> Received(int adapter) override { return peers_.Received(adapter); }

    // The window watches only the test's ports, and adapterOf gives an empty name for every port.
    // Sounds are recorded rather than played, and the handle is kept so that Closed and the size
    // queries can ask about the window after the form has let it go.
    void Open(const std::string& journal) override {
        journal_ = folder_ / journal;
        BenchSetup setup;
        setup.watch = [] { return CreatePortWatcher(TestPorts()); };
        setup.adapterOf = [](const std::string&) { return std::string(); };
        form_ = std::make_unique<TBenchForm>(BenchOptions{{}, false, journal_.string(), {}},
                                             std::move(setup));
        form_->SetSoundPlayer([this](BenchSound sound) { sounds_.push_back(sound); });
        form_->ShowCentred();
        handle_ = form_->Handle;
    }
    // Each queued message is offered to the form's PreTranslate first and dispatched only if
    // refused; WM_QUIT is only noted. The queue is drained before done is checked, so a zero
    // timeout still drains once; between rounds it waits at most 20 ms for input.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    quit_ = true;
                } else if (!form_->PreTranslate(message)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }
    // An empty bar cell becomes -1; any other text must be a number, or stoi throws.
    std::vector<ShownRow> Rows() override {
        std::vector<ShownRow> rows;
        const HWND list = form_->List;
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            const std::string bar = CellText(list, row, TBenchForm::kBarColumn);
            rows.push_back({CellText(list, row, TBenchForm::kPortColumn),
                            CellText(list, row, TBenchForm::kAdapterColumn),
                            CellText(list, row, TBenchForm::kStateColumn),
                            bar.empty() ? -1 : std::stoi(bar),
                            CellText(list, row, TBenchForm::kFramesColumn)});
        }
        return rows;
    }
    std::string Totals() override { return ControlText(form_->TotalsLabel); }
    std::string Status() override { return ControlText(form_->StatusLabel); }
    bool StopEnabled() override { return IsWindowEnabled(form_->StopButton) != FALSE; }
    std::vector<BenchSound> Sounds() override { return sounds_; }
    // Only the Stop button and the table are named; focus anywhere else, or nowhere, gives an
    // empty string.
    std::string Focused() override {
        const HWND focus = GetFocus();
        if (focus != nullptr && focus == form_->StopButton) {
            return "StopButton";
        }
        return focus != nullptr && focus == form_->List ? "Table" : std::string();
    }
    // Indexes the strokes by the key's value, so BenchKey's order must be Tab, Space, Return,
    // Escape.
    void Press(BenchKey key) override {
        // As the system hands keyboard input to the thread: to the window that has the focus
        // at that moment, through the window's message loop (its dialog manager first).
        struct Stroke {
            WPARAM key;
            LPARAM scanCode;
        };
        const Stroke strokes[] = {
            {VK_TAB, 0x0F}, {VK_SPACE, 0x39}, {VK_RETURN, 0x1C}, {VK_ESCAPE, 0x01}};
        const Stroke stroke = strokes[static_cast<int>(key)];
        // Scan code in bits 16–23 and a repeat count of 1; key-up adds bits 30 and 31, so Space
        // goes down as 0x00390001 and up as 0xC0390001.
        const LPARAM down = (stroke.scanCode << 16) | 1;
        const LPARAM up = static_cast<LPARAM>(0xC0000000U) | down;
        for (const auto& [message, flags] :
             {std::pair{WM_KEYDOWN, down}, std::pair{WM_KEYUP, up}}) {
            // Focus is read again for the key-up, since the key-down may have moved it; with no
            // focus the key goes to the window itself.
            const HWND focus = GetFocus() != nullptr ? GetFocus() : handle_;
            MSG press{};
            press.hwnd = focus;
            press.message = static_cast<UINT>(message);
            press.wParam = stroke.key;
            press.lParam = flags;
            press.time = GetTickCount();
            // Once the window is gone, for instance after the key-down closed it, PreTranslate is
            // skipped and the message is dispatched plainly.
            if (!IsWindow(handle_) || !form_->PreTranslate(press)) {
                TranslateMessage(&press);
                DispatchMessageW(&press);
            }
        }
        RunUntil([] { return true; }, 0ms);  // what the key left waiting
    }
    int Width() override { return WindowRectOf().right - WindowRectOf().left; }
    int Height() override { return WindowRectOf().bottom - WindowRectOf().top; }
    bool Resizable() override {
        return (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_THICKFRAME) != 0;
    }
    std::string Caption() override { return ControlText(handle_); }
    ScreenBox WorkArea() override {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return BoxOf(work);
    }
    ScreenBox Frame() override { return BoxOf(WindowRectOf()); }
    // Each column title's width plus a margin of 12 scaled pixels is set against its column's
    // width, and the Stop text likewise against the button; the two labels' texts get no margin
    // and are set against their client widths.
    std::vector<TextRoom> TextRooms(const std::string& totals, const std::string& status) override {
        std::vector<TextRoom> rooms;
        // A title, and a button's text, take a few pixels on either side of it.
        const int margin = ScreenScale()(12);
        const HWND header = reinterpret_cast<HWND>(SendMessageW(form_->List, LVM_GETHEADER, 0, 0));
        const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        for (int column = 0; column < columns; ++column) {
            wchar_t title[128] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT;
            item.pszText = title;
            item.cchTextMax = static_cast<int>(std::size(title));
            SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column),
                         reinterpret_cast<LPARAM>(&item));
            rooms.push_back({WideToUtf8(title), WidthOf(header, title) + margin,
                             static_cast<int>(SendMessageW(form_->List, LVM_GETCOLUMNWIDTH,
                                                           static_cast<WPARAM>(column), 0))});
        }
        rooms.push_back({"StopButton", WidthOf(form_->StopButton, L"Стоп") + margin,
                         ClientWidthOf(form_->StopButton)});
        rooms.push_back({"TotalsLabel", WidthOf(form_->TotalsLabel, Utf8ToWide(totals)),
                         ClientWidthOf(form_->TotalsLabel)});
        rooms.push_back({"StatusLabel", WidthOf(form_->StatusLabel, Utf8ToWide(status)),
                         ClientWidthOf(form_->StatusLabel)});
        return rooms;
    }
    std::vector<std::string> ControlsOutside() override {
        RECT client{};
        GetClientRect(handle_, &client);
        std::vector<std::string> outside;
        const std::pair<const char*, HWND> controls[] = {{"Table", form_->List},
                                                         {"StatusLabel", form_->StatusLabel},
                                                         {"TotalsLabel", form_->TotalsLabel},
                                                         {"StopButton", form_->StopButton}};
        for (const auto& [name, control] : controls) {
            RECT rect{};
            GetWindowRect(control, &rect);
            // The RECT is passed as two POINTs, its top-left and bottom-right corners, turned from
            // screen coordinates into the window's client coordinates.
            MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&rect), 2);
            // A control counts as outside if any edge crosses the client area, even by one pixel.
            if (rect.left < client.left || rect.top < client.top || rect.right > client.right ||
                rect.bottom > client.bottom) {
                outside.emplace_back(name);
            }
        }
        return outside;
    }
    // Both the window's end and the WM_QUIT seen by RunUntil are needed, so a window destroyed
    // without quitting the loop does not count as closed.
    bool Closed() override { return IsWindow(handle_) == FALSE && quit_; }
    fs::path JournalFile() override { return journal_; }

  private:
    static ScreenBox BoxOf(const RECT& rect) {
        return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    }
    // The width of `text` in `control`'s font.
    static int WidthOf(HWND control, const std::wstring& text) {
        HDC dc = GetDC(control);
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        return static_cast<int>(size.cx);
    }
    static int ClientWidthOf(HWND control) {
        RECT rect{};
        GetClientRect(control, &rect);
        return static_cast<int>(rect.right);
    }
    RECT WindowRectOf() {
        RECT rect{};
        GetWindowRect(handle_, &rect);
        return rect;
    }

    fs::path folder_;
    fs::path journal_;
    HarnessPeers peers_;
    SerialMap map_;
    std::vector<std::thread> pulls_;
    std::vector<BenchSound> sounds_;
    HWND handle_ = nullptr;
    bool quit_ = false;
    std::unique_ptr<TBenchForm> form_;
};

// One platform, named "WindowMessages", whose factory gives each test a fresh driver and so a
// fresh window, serial map and harness connection; the name becomes the suffix of each test's
// name.
INSTANTIATE_TEST_SUITE_P(Win32, BenchContract,
                         ::testing::Values(BenchContractPlatform{
                             "WindowMessages",
                             [] { return std::make_unique<Win32BenchDriver>(); }}),
                         [](const auto& platform) { return platform.param.name; });

}  // namespace
}  // namespace lirandol::test
