// SPDX-License-Identifier: GPL-3.0-or-later
// BenchForm: the bench window, many acceptors at once. It draws the rows of the station the
// session runs (ui/bench/) and hands "Стоп" to it; closing the window asks for the stop and
// closes it once the runs under way have ended.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/bench/BenchWindowCore.h"

class QCloseEvent;
class QKeyEvent;

namespace lirandol {

class TBenchForm : public QWidget {
    Q_OBJECT

  public:
    explicit TBenchForm(const BenchOptions& options, BenchSetup setup = {},
                        QWidget* parent = nullptr);
    ~TBenchForm() override;

    // Shown centred on the screen.
    void ShowCentred();
    // What plays each end's sound; the system's beep by default.
    void SetSoundPlayer(std::function<void(BenchSound)> play) { play_ = std::move(play); }
    // The end of the session: a close it asks for interrupts the runs under way at once, as
    // Ctrl+C does the station's.
    void SetSessionEnd(const StopToken* end) { sessionEnd_ = end; }

    void StopButtonClick() { core_->Stop(); }
    BenchSession& Session() { return core_->Session(); }
    const BenchSession& Session() const { return core_->Session(); }

    // The table's columns.
    enum Column { kPortColumn, kAdapterColumn, kStateColumn, kBarColumn, kFramesColumn };

    QLabel* NoticeLabel;
    QTableWidget* Table;
    QLabel* TotalsLabel;
    QLabel* StatusLabel;
    QPushButton* StopButton;

  signals:
    // The window has closed: the program ends.
    void Closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void DrawRows();
    void DrawStatus();

    std::function<void(BenchSound)> play_;
    const StopToken* sessionEnd_ = nullptr;
    // Last: it ends, and calls the window no more, before anything else of the window goes.
    std::unique_ptr<BenchWindowCore> core_;
};

// Plays `sound` as the station's bells: one beep for an acceptor programmed, three for a failure.
void PlayBenchSound(BenchSound sound);

}  // namespace lirandol
