// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's view for the terminal: the port label is printed each time it would repaint,
// and the progress bar is a line on standard error that rewrites itself on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "link/HandOverQueue.h"
#include "operations/MainView.h"

namespace lirandol::cli {

class ConsoleView final : public MainView {
  public:
    // `out` gets the label texts; `progress` the progress line, drawn only when `showProgress`.
    ConsoleView(std::ostream& out, std::ostream& progress, bool showProgress,
                HandOverQueue& queue = HandOverQueue::ForCurrentThread());

    std::string PortLabelText() const override { return label_; }
    void SetPortLabelText(const std::string& text) override { label_ = text; }
    void SetFindPortEnabled(bool) override {}
    void SetProgEnabled(bool) override {}
    void SetExitEnabled(bool) override {}
    void SetProgressMax(int maximum) override;
    void SetProgressPosition(int position) override;
    void ProcessMessages() override;

    // Prints the label if it changed since it was last shown.
    void ShowLabel();
    // Ends the progress line, if one is drawn.
    void FinishProgress();
    // Frames sent in the run so far (or in the last run), whether or not progress is drawn.
    int FramesSent() const { return framesSent_; }
    // `told` gets the frames sent each time one more is.
    void OnFramesSent(std::function<void(std::size_t sent)> told) { framesTold_ = std::move(told); }

  private:
    std::ostream& out_;
    std::ostream& progress_;
    bool showProgress_;
    HandOverQueue& queue_;
    std::string label_ = "?";
    std::string shownLabel_ = "?";
    int progressMax_ = 0;
    int framesSent_ = 0;
    std::function<void(std::size_t)> framesTold_;
    bool progressDrawn_ = false;
    std::chrono::steady_clock::time_point runStart_{};
};

}  // namespace lirandol::cli
