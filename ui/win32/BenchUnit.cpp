// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/BenchUnit.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/win32/WideText.h"
#include "ui/MainFormLayout.h"
#include "ui/win32/WindowControls.h"

namespace lirandol {

namespace {

// The same name registers the class in the constructor and creates the window from it, so
// WindowProc receives every message of this window.
constexpr wchar_t kClassName[] = L"TBenchForm";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
// Posted by the core's post callback and handled in HandleMessage, so the core's Refresh always
// runs on the window's own thread.
constexpr UINT kRefreshMessage = WM_APP + 2;  // the station has told something
constexpr int kStopButtonId = kFirstControlId;
constexpr int kListId = kFirstControlId + 1;

// At 96 pixels per inch: room for eight rows, and well inside 1024x768.
constexpr int kClientWidth = 820;
constexpr int kClientHeight = 420;
// Only used in WM_GETMINMAXINFO, scaled, as the smallest size the user can drag the window to.
constexpr int kMinimumWidth = 480;
constexpr int kMinimumHeight = 240;
constexpr int kFontHeight = 13;  // character height
constexpr int kMargin = 8;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 30;
// Room is taken for the notice only while NoticeLabel is visible; Arrange checks that.
constexpr int kNoticeHeight = 36;
constexpr int kStatusHeight = 24;

// The row's place in kColumns is both its insertion position and its subitem index. So the order
// must match the Column enum: port, adapter, state, bar, frames.
struct ColumnLayout {
    const wchar_t* title;
    int width;
    int format;
};
// At 96 dpi the widths add up to 780, which fits inside the list's 804 pixels (820 minus two
// 8-pixel margins).
constexpr ColumnLayout kColumns[] = {
    {L"Порт", 90, LVCFMT_LEFT},       {L"Адаптер", 250, LVCFMT_LEFT},
    {L"Состояние", 220, LVCFMT_LEFT}, {L"Прошивка", 150, LVCFMT_LEFT},
    {L"Кадров", 70, LVCFMT_RIGHT},
};

// Controls are created at zero size and placed by Arrange. The font is sent with redraw requested
// so the control repaints in it.
HWND Child(HWND parent, const wchar_t* className, DWORD style, int id, HFONT font,
           const wchar_t* text = L"") {
    HWND control = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                   parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return control;
}

// The wide copy lives until SendMessageW returns. The row goes in wParam and the column in
// iSubItem.
void SetCell(HWND list, int row, int column, const std::string& text) {
    std::wstring wide = Utf8ToWide(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// Any other BenchSound value plays nothing.
void PlayBenchSound(BenchSound sound) {
    if (sound == BenchSound::Success) {
        MessageBeep(MB_OK);
    } else if (sound == BenchSound::Failure) {
        MessageBeep(MB_ICONHAND);
    }
}

// The steps run in this order: register the class, size and create the window, add the controls,
// then build the core. The core comes last because its draw callback touches the controls, and its
// first Refresh paints the starting state.
TBenchForm::TBenchForm(const BenchOptions& options, BenchSetup setup) : play_(PlayBenchSound) {
    RegisterWindowClass(kClassName, &TBenchForm::WindowProc);
    const DpiScale scale = ScreenScale();
    // Never larger than the screen's room for windows, frame and all (a small screen, a large
    // scale): the rows then scroll.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT border{};
    AdjustWindowRectEx(&border, kStyle, FALSE, kExStyle);
    // Room is the work area less the frame's thickness. For example, if the scaled width comes to
    // 1230 and the room is 1008, the client is made 1008 wide.
    const int roomWidth = static_cast<int>((work.right - work.left) - (border.right - border.left));
    const int roomHeight =
        static_cast<int>((work.bottom - work.top) - (border.bottom - border.top));
    const int clientWidth = std::min(scale(kClientWidth), roomWidth);
    const int clientHeight = std::min(scale(kClientHeight), roomHeight);
    const RECT frame = CentredWindowRect(kStyle, kExStyle, clientWidth, clientHeight, &work);
    // Passing this lets WindowProc attach the form on WM_NCCREATE, so Handle is already set when
    // CreateWindowExW returns.
    Handle = CreateWindowExW(kExStyle, kClassName, L"Lirandol — стенд", kStyle, frame.left,
                             frame.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                             nullptr, GetModuleHandleW(nullptr), this);
    // The font must exist before the controls are created, because Child hands it to each one. It
    // is deleted only after the window is gone.
    font_ = CreateWindowFont(kWindowFontName, kFontHeight, scale);
    // Creation order is the tab order: the list, then the button.
    List = Child(
        Handle, WC_LISTVIEWW,
        WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
        kListId, font_);
    SendMessageW(List, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // The loop index is used as both the insertion position and the subitem that SetCell and
    // DrawListItem address.
    for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column) {
        LVCOLUMNW layout{};
        layout.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        layout.fmt = kColumns[column].format;
        layout.cx = scale(kColumns[column].width);
        layout.pszText = const_cast<wchar_t*>(kColumns[column].title);
        SendMessageW(List, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&layout));
    }
    StopButton =
        Child(Handle, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, kStopButtonId, font_, L"Стоп");
    // The labels use -1 as their ID: no command from them is handled.
    NoticeLabel = Child(Handle, L"STATIC", SS_LEFT, -1, font_);
    // The label starts hidden. DrawStatus shows it once there is a notice, and Arrange then moves
    // the list down.
    ShowWindow(NoticeLabel, SW_HIDE);
    TotalsLabel = Child(Handle, L"STATIC", SS_LEFT | SS_CENTERIMAGE, -1, font_);
    // A status text longer than the label is cut with an ellipsis instead of wrapping.
    StatusLabel = Child(Handle, L"STATIC", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, -1, font_);
    // Called here because WM_SIZE during creation arrived while List was still null and was
    // skipped.
    Arrange();

    BenchWindowCalls calls;
    // Only a post is made, which is why the post callback needs nothing but the window handle. The
    // drawing waits until this window's thread handles kRefreshMessage.
    calls.post = [window = Handle] { PostMessageW(window, kRefreshMessage, 0, 0); };
    calls.draw = [this] {
        DrawRows();
        DrawStatus();
    };
    // Destroying the window sends WM_DESTROY, which ends the message loop.
    calls.close = [this] { DestroyWindow(Handle); };
    core_ = std::make_unique<BenchWindowCore>(options, std::move(setup), std::move(calls));
    // At this point play_ is still PlayBenchSound, because SetSoundPlayer can only be called once
    // the constructor has returned.
    core_->Refresh(play_);
}

// The core goes first, so that nothing posts to or draws into controls that are being destroyed.
// The font is deleted last, after no control uses it.
TBenchForm::~TBenchForm() {
    core_.reset();  // the station ends while the window it tells is still whole
    if (IsWindow(Handle)) {
        DestroyWindow(Handle);
    }
    DeleteObject(font_);
}

// Stop is disabled once the session has ended; the focus then goes to the list.
void TBenchForm::ShowCentred() {
    ShowWindow(Handle, SW_SHOW);
    UpdateWindow(Handle);
    SetForegroundWindow(Handle);
    SetFocus(IsWindowEnabled(StopButton) ? StopButton : List);
}

// When MayClose refuses, the window stays open; the core's close callback is what destroys it
// later.
void TBenchForm::RequestClose() {
    // As "Стоп": the runs under way end first, then the window closes.
    if (core_->MayClose(false)) {
        DestroyWindow(Handle);
    }
}

// Items are only ever added here, never removed. For example, with 3 items shown and 5 rows, items
// 3 and 4 are inserted empty, then every cell of all 5 rows is rewritten.
void TBenchForm::DrawRows() {
    const std::vector<BenchRow>& rows = core_->Session().Rows().Rows();
    const int shown = static_cast<int>(SendMessageW(List, LVM_GETITEMCOUNT, 0, 0));
    for (int index = shown; index < static_cast<int>(rows.size()); ++index) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = index;
        item.pszText = const_cast<wchar_t*>(L"");
        SendMessageW(List, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    for (int index = 0; index < static_cast<int>(rows.size()); ++index) {
        const BenchRow& row = rows[static_cast<std::size_t>(index)];
        SetCell(List, index, kPortColumn, row.port);
        SetCell(List, index, kAdapterColumn, row.adapter);
        SetCell(List, index, kStateColumn, StateText(row));
        // The bar's cell holds its position, for the drawing and for whoever reads the list.
        SetCell(List, index, kBarColumn, std::to_string(BarPosition(row)));
        SetCell(List, index, kFramesColumn, FramesText(row));
    }
}

// Updates the totals, the notice, the status line and the Stop button from the session.
void TBenchForm::DrawStatus() {
    const BenchSession& session = core_->Session();
    SetControlText(TotalsLabel, TotalsText(session.Counts()));
    const std::string& notice = session.Notice();
    // Arrange runs only when the notice's visibility changes. The text alone does not change the
    // layout.
    const bool noticeShown = IsWindowVisible(NoticeLabel) != FALSE;
    SetControlText(NoticeLabel, notice);
    if (noticeShown != !notice.empty()) {
        ShowWindow(NoticeLabel, notice.empty() ? SW_HIDE : SW_SHOW);
        Arrange();
    }
    SetControlText(StatusLabel, session.StatusText());
    // The focus is read before EnableWindow, because disabling Stop leaves the focus stuck on it.
    const bool hadFocus = GetFocus() == StopButton;
    EnableWindow(StopButton, !session.Ended());
    if (hadFocus && session.Ended()) {
        SetFocus(List);  // a disabled button keeps the focus from every control
    }
}

// The layout runs from top to bottom: the optional notice, the list, the status line, then a row
// with the totals on the left and Stop on the right. At 96 dpi in an 820x420 client with no
// notice, the list runs from 8 to 350 and the status line from 358. Stop then sits at 382, and the
// totals are 686 wide.
void TBenchForm::Arrange() {
    RECT client{};
    GetClientRect(Handle, &client);
    const DpiScale scale = ScreenScale();
    const int margin = scale(kMargin);
    const int width = client.right - 2 * margin;
    const int buttonWidth = scale(kButtonWidth);
    const int buttonHeight = scale(kButtonHeight);
    int top = margin;
    if (IsWindowVisible(NoticeLabel)) {
        MoveWindow(NoticeLabel, margin, top, width, scale(kNoticeHeight), TRUE);
        top += scale(kNoticeHeight) + margin;
    }
    // The status line has a line of its own, the whole width, above the totals and the button:
    // its longest text is as wide as those two together.
    const int bottom = client.bottom - margin - buttonHeight;
    const int statusTop = bottom - scale(kStatusHeight);
    MoveWindow(List, margin, top, width, statusTop - margin - top, TRUE);
    MoveWindow(StatusLabel, margin, statusTop, width, scale(kStatusHeight), TRUE);
    MoveWindow(StopButton, client.right - margin - buttonWidth, bottom, buttonWidth, buttonHeight,
               TRUE);
    MoveWindow(TotalsLabel, margin, bottom, width - buttonWidth - margin, buttonHeight, TRUE);
}

// Custom draw asks for per-item and then per-subitem notifications. Only the bar column's subitem
// is painted by hand; every other cell is drawn as usual.
LRESULT TBenchForm::DrawListItem(NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            break;
        default:
            return CDRF_DODEFAULT;
    }
    if (draw.iSubItem != kBarColumn) {
        return CDRF_DODEFAULT;
    }
    // dwItemSpec holds the row index. It is checked against the session's rows, since the list can
    // hold items the rows no longer cover.
    const int index = static_cast<int>(draw.nmcd.dwItemSpec);
    const std::vector<BenchRow>& rows = core_->Session().Rows().Rows();
    if (index < 0 || index >= static_cast<int>(rows.size())) {
        return CDRF_DODEFAULT;
    }
    // LVM_GETSUBITEMRECT reads the subitem from top and the kind of rectangle from left.
    RECT cell{};
    cell.top = kBarColumn;
    cell.left = LVIR_BOUNDS;
    SendMessageW(List, LVM_GETSUBITEMRECT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&cell));
    HDC dc = draw.nmcd.hdc;
    FillRect(dc, &cell, GetSysColorBrush(COLOR_WINDOW));
    // The bar takes the middle half of the cell's height: a cell 20 pixels tall gets a 5-pixel
    // inset and a 10-pixel bar, 2 pixels in from each side.
    const int inset = (cell.bottom - cell.top) / 4;
    RECT bar{cell.left + 2, cell.top + inset, cell.right - 2, cell.bottom - inset};
    FrameRect(dc, &bar, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT filled{bar.left + 1, bar.top + 1, bar.left + 1, bar.bottom - 1};
    if (rows[static_cast<std::size_t>(index)].ranRun) {
        // The fill is scaled inside the frame's 1-pixel border. A position of half
        // kBenchBarMaximum fills half of the inner width, and MulDiv rounds the result. A row that
        // has not run shows only the empty frame.
        filled.right = filled.left + MulDiv(bar.right - bar.left - 2,
                                            BarPosition(rows[static_cast<std::size_t>(index)]),
                                            kBenchBarMaximum);
        FillRect(dc, &filled, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    // Skipping the default drawing keeps the list from drawing the cell's number over the bar.
    return CDRF_SKIPDEFAULT;
}

// IsWindow keeps the loop from passing messages to a window that is already destroyed.
bool TBenchForm::PreTranslate(MSG& message) {
    return IsWindow(Handle) && IsDialogMessageW(Handle, &message);
}

// Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no form and go to
// DefWindowProcW.
LRESULT CALLBACK TBenchForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TBenchForm*>(create->lpCreateParams);
        form->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TBenchForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT TBenchForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRefreshMessage:
            // A refresh can still be queued while the destructor runs, after the core is gone.
            if (core_) {
                core_->Refresh(play_);
            }
            return 0;
        case WM_SIZE:
            // WM_SIZE arrives during CreateWindowExW, before the controls exist.
            if (List != nullptr) {
                Arrange();
            }
            return 0;
        case WM_GETMINMAXINFO: {
            const DpiScale scale = ScreenScale();
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {scale(kMinimumWidth), scale(kMinimumHeight)};
            return 0;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // Enter reaches the window as IDOK: it presses "Стоп" when that has the focus.
            if ((id == kStopButtonId && HIWORD(wParam) == BN_CLICKED) ||
                (id == IDOK && GetFocus() == StopButton)) {
                StopButtonClick();
            } else if (id == IDCANCEL) {
                RequestClose();  // Esc
            }
            return 0;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Without a core there are no rows to draw, so the default drawing is used.
            if (header->hwndFrom == List && header->code == NM_CUSTOMDRAW && core_) {
                return DrawListItem(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
            }
            break;
        }
        case WM_CLOSE:
            // WM_CLOSE goes through RequestClose instead of the default DestroyWindow, so runs
            // under way can end first.
            RequestClose();
            return 0;
        case WM_DESTROY:
            // Destroying the bench window ends RunMessageLoop with exit code 0.
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

// GetMessageW returns 0 for WM_QUIT and -1 on failure, and either one ends the loop. The code
// returned is WM_QUIT's wParam.
int RunMessageLoop(TBenchForm& benchForm) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!benchForm.PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace lirandol
