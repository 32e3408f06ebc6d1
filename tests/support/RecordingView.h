// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a record of what the search and the run did to it, in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/HandOverQueue.h"
#include "operations/MainView.h"

namespace lirandol::test {

class RecordingView final : public MainView {
  public:
    std::string PortLabelText() const override { return label; }
    // Keeps the current text, which PortLabelText returns, and every text set, in order.
    void SetPortLabelText(const std::string& text) override {
        label = text;
        labels.push_back(text);
    }
    // The assignment's result is what gets recorded, so field and log agree: enabling find adds
    // "find 1".
    void SetFindPortEnabled(bool enabled) override { Record("find", findEnabled = enabled); }
    void SetProgEnabled(bool enabled) override { Record("prog", progEnabled = enabled); }
    void SetExitEnabled(bool enabled) override { Record("exit", exitEnabled = enabled); }
    void SetProgressMax(int maximum) override { progressMax = maximum; }
    // Every position is kept, repeats included, while the maximum keeps only its last value.
    void SetProgressPosition(int position) override { positions.push_back(position); }
    // Counts the call, runs the test's hook, then this thread's pending hand-overs, so calls an
    // event thread posted run when the code under test pumps messages.
    void ProcessMessages() override {
        ++processed;
        if (duringProcessMessages) {
            duringProcessMessages();
        }
        HandOverQueue::ForCurrentThread().RunPending();
    }

    // "?" until the code first sets a label.
    std::string label = "?";
    std::vector<std::string> labels;
    std::vector<std::string> buttons;  // "prog 0", "find 1", ... in order
    bool findEnabled = true;
    bool progEnabled = false;
    bool exitEnabled = true;
    int progressMax = 100;
    std::vector<int> positions;
    int processed = 0;
    std::function<void()> duringProcessMessages;

  private:
    void Record(const char* button, bool enabled) {
        buttons.push_back(std::string(button) + (enabled ? " 1" : " 0"));
    }
};

}  // namespace lirandol::test
