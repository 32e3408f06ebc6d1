// SPDX-License-Identifier: GPL-3.0-or-later
// BenchForm: the bench window, many acceptors at once, in plain Win32 and comctl32. It draws the
// rows of the station the session runs (ui/bench/) in a list view and hands "Стоп" to it;
// closing the window asks for the stop and closes it once the runs under way have ended.
#pragma once

// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <functional>
#include <memory>

#include "ui/bench/BenchWindowCore.h"

namespace lirandol {

class TBenchForm {
  public:
    // Created hidden.
    explicit TBenchForm(const BenchOptions& options, BenchSetup setup = {});
    ~TBenchForm();
    TBenchForm(const TBenchForm&) = delete;
    TBenchForm& operator=(const TBenchForm&) = delete;

    // Shown centred on the screen, the focus on "Стоп".
    void ShowCentred();
    // What plays each end's sound; the system's sounds by default.
    void SetSoundPlayer(std::function<void(BenchSound)> play) { play_ = std::move(play); }
    void StopButtonClick() { core_->Stop(); }
    const BenchSession& Session() const { return core_->Session(); }
    // Whether `message` was a keyboard message for this window's controls (Tab, Enter, Space,
    // Esc), handled as a dialog would.
    bool PreTranslate(MSG& message);

    // The list's columns.
    enum Column { kPortColumn, kAdapterColumn, kStateColumn, kBarColumn, kFramesColumn };

    HWND Handle = nullptr;
    HWND NoticeLabel = nullptr;
    HWND List = nullptr;
    HWND TotalsLabel = nullptr;
    HWND StatusLabel = nullptr;
    HWND StopButton = nullptr;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void DrawRows();
    void DrawStatus();
    void Arrange();
    // The bar column's cells, drawn by the window: the list view has no bars of its own.
    LRESULT DrawListItem(NMLVCUSTOMDRAW& draw);
    void RequestClose();

    std::function<void(BenchSound)> play_;
    HFONT font_ = nullptr;
    // Last: it ends, and posts to the window no more, before anything else of the window goes.
    std::unique_ptr<BenchWindowCore> core_;
};

// Plays `sound` as the station's bells: the system's "OK" sound for an acceptor programmed, its
// "error" sound for a failure.
void PlayBenchSound(BenchSound sound);

// Runs the message loop until the bench window is destroyed; returns the exit code.
int RunMessageLoop(TBenchForm& benchForm);

}  // namespace lirandol
