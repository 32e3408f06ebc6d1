// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/BenchUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaObject>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt/FormBuilder.h"
#include "ui/qt/QtText.h"
#include "ui/qt/WindowFont.h"

namespace lirandol {

namespace {

// The window's size at 96 pixels per inch: room for eight rows, and well inside 1024x768.
constexpr int kWidth = 820;
constexpr int kHeight = 420;

QTableWidgetItem* Cell(QTableWidget& table, int row, int column) {
    QTableWidgetItem* item = table.item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table.setItem(row, column, item);
    }
    return item;
}

}  // namespace

void PlayBenchSound(BenchSound sound) {
    if (sound == BenchSound::Success) {
        QApplication::beep();
    } else if (sound == BenchSound::Failure) {
        // Apart: beeps that come closer than about 0.2 s sound as one.
        for (int beep = 0; beep < 3; ++beep) {
            QTimer::singleShot(beep * 250, [] { QApplication::beep(); });
        }
    }
}

TBenchForm::TBenchForm(const BenchOptions& options, BenchSetup setup, QWidget* parent)
    : QWidget(parent), play_(PlayBenchSound) {
    setObjectName(QStringLiteral("BenchForm"));
    setWindowTitle(QStringLiteral("Lirandol — стенд"));
    const double scale = DesignScale();
    resize(Scaled(kWidth, scale), Scaled(kHeight, scale));

    NoticeLabel = new QLabel(this);
    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    NoticeLabel->setWordWrap(true);
    NoticeLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    NoticeLabel->hide();

    Table = new QTableWidget(0, 5, this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setHorizontalHeaderLabels({QStringLiteral("Порт"), QStringLiteral("Адаптер"),
                                      QStringLiteral("Состояние"), QStringLiteral("Прошивка"),
                                      QStringLiteral("Кадров")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the button rather than walking its cells.
    Table->setTabKeyNavigation(false);
    QHeaderView* header = Table->horizontalHeader();
    header->setSectionResizeMode(kPortColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kAdapterColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(kStateColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(kBarColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(kFramesColumn, QHeaderView::ResizeToContents);
    Table->setColumnWidth(kBarColumn, Scaled(140, scale));

    TotalsLabel = new QLabel(this);
    TotalsLabel->setObjectName(QStringLiteral("TotalsLabel"));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StopButton = new QPushButton(QStringLiteral("Стоп"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });

    // The status line has a line of its own, the whole width: its longest text is as wide as
    // the totals and the button together.
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(TotalsLabel, 1);
    bottom->addWidget(StopButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NoticeLabel);
    layout->addWidget(Table, 1);
    layout->addWidget(StatusLabel);
    layout->addLayout(bottom);
    setTabOrder(Table, StopButton);
    StopButton->setFocus();

    BenchWindowCalls calls;
    calls.post = [this] {
        QMetaObject::invokeMethod(
            this, [this] { core_->Refresh(play_); }, Qt::QueuedConnection);
    };
    calls.draw = [this] {
        DrawRows();
        DrawStatus();
    };
    calls.close = [this] { close(); };
    core_ = std::make_unique<BenchWindowCore>(options, std::move(setup), std::move(calls));
    core_->Refresh(play_);
}

TBenchForm::~TBenchForm() {
    core_.reset();  // the station ends while the window it tells is still whole
}

void TBenchForm::ShowCentred() {
    show();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Never larger than the screen's room for windows, frame and all (a small screen, a
        // large scale): the rows then scroll. The frame is known once the window is shown.
        const QRect area = screen->availableGeometry();
        const QSize frame = frameGeometry().size() - geometry().size();
        resize(size().boundedTo(area.size() - frame));
        CentreOver(*this, area);
    }
}

void TBenchForm::DrawRows() {
    const std::vector<BenchRow>& rows = core_->Session().Rows().Rows();
    Table->setRowCount(static_cast<int>(rows.size()));
    for (int index = 0; index < static_cast<int>(rows.size()); ++index) {
        const BenchRow& row = rows[static_cast<std::size_t>(index)];
        Cell(*Table, index, kPortColumn)->setText(ToQString(row.port));
        Cell(*Table, index, kAdapterColumn)->setText(ToQString(row.adapter));
        Cell(*Table, index, kStateColumn)->setText(ToQString(StateText(row)));
        Cell(*Table, index, kFramesColumn)->setText(ToQString(FramesText(row)));
        Cell(*Table, index, kFramesColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* bar = qobject_cast<QProgressBar*>(Table->cellWidget(index, kBarColumn));
        if (bar == nullptr) {
            bar = new QProgressBar;
            bar->setRange(0, kBenchBarMaximum);
            bar->setTextVisible(false);
            bar->setFocusPolicy(Qt::NoFocus);
            Table->setCellWidget(index, kBarColumn, bar);
        }
        bar->setValue(BarPosition(row));
    }
}

void TBenchForm::DrawStatus() {
    const BenchSession& session = core_->Session();
    TotalsLabel->setText(ToQString(TotalsText(session.Counts())));
    const std::string& notice = session.Notice();
    NoticeLabel->setText(ToQString(notice));
    NoticeLabel->setVisible(!notice.empty());
    StatusLabel->setText(ToQString(session.StatusText()));
    StopButton->setEnabled(!session.Ended());
}

void TBenchForm::closeEvent(QCloseEvent* event) {
    // As "Стоп": the runs under way end first, then the window closes; at the session's end they
    // are interrupted.
    if (!core_->MayClose(sessionEnd_ != nullptr && sessionEnd_->Requested())) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

void TBenchForm::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        close();
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && StopButton->hasFocus()) {
        StopButton->click();
    } else {
        QWidget::keyPressEvent(event);
    }
}

}  // namespace lirandol
