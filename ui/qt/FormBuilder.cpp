// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/FormBuilder.h"

#include <QFontMetrics>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextOption>
#include <QToolButton>
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/LabelFit.h"
#include "ui/qt/EnterKeyButton.h"
#include "ui/qt/QtText.h"
#include "ui/qt/WindowFont.h"

namespace lirandol {

namespace {

// The progress bar's range before a run sets its maximum.
constexpr int kDefaultProgressMax = 100;

// The font a control of `layout` is drawn in before any fitting of its own text.
QFont ControlFont(const QWidget& form, const WindowLayout& layout, const ControlLayout& control,
                  double scale) {
    // The form's own font was already fitted by ApplyWindowProperties, so a control of the
    // window's font height reuses it rather than fitting a second time.
    if (control.fontHeight == layout.fontHeight) {
        return form.font();
    }
    return FitToControls(WindowFont(control.fontHeight, scale), layout, control.fontHeight, scale);
}

// Every widget is a child of `form`, so Qt deletes it with the form; null comes back only for a
// kind that matches no case.
QWidget* CreateControl(const ControlLayout& control, QWidget& form) {
    const QString text = ToQString(control.text);
    switch (control.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(text, &form);
            // Zero margin and indent put the text at the control's left edge, where the table
            // places it.
            label->setMargin(0);
            label->setIndent(0);
            label->setContentsMargins(0, 0, 0, 0);
            label->setAlignment(control.Has(kCentredText) ? Qt::AlignCenter
                                                          : Qt::AlignLeft | Qt::AlignVCenter);
            return label;
        }
        case ControlKind::PushButton:
            // Enter presses this button while it has the focus; a held key presses it once.
            return new EnterKeyButton(text, &form);
        case ControlKind::SpeedButton: {
            auto* button = new QToolButton(&form);
            button->setText(text);
            return button;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(&form);
            bar->setTextVisible(false);
            // The bar stays at this range until a run sets its maximum.
            bar->setRange(0, kDefaultProgressMax);
            bar->setValue(0);
            return bar;
        }
        case ControlKind::Memo: {
            auto* memo = new QPlainTextEdit(text, &form);
            memo->setLineWrapMode(control.Has(kWordWrap) ? QPlainTextEdit::WidgetWidth
                                                         : QPlainTextEdit::NoWrap);
            // With line wrapping on, a word wider than the memo is broken inside the word instead
            // of running past the edge.
            memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            memo->setVerticalScrollBarPolicy(
                control.Has(kVerticalScrollBar) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Read-only unless the row marks it editable.
            memo->setReadOnly(!control.Has(kEditable));
            return memo;
        }
    }
    return nullptr;
}

}  // namespace

void ApplyWindowProperties(QWidget& form, const WindowLayout& layout, double scale) {
    form.setWindowTitle(ToQString(layout.caption));
    // Qt::Window keeps the form a top-level window even when it has a parent, as the history
    // window has.
    Qt::WindowFlags flags = Qt::Window;
    if (!layout.hasTitleBar) {
        flags |= Qt::FramelessWindowHint;
    }
    form.setWindowFlags(flags);
    form.setFixedSize(Scaled(layout.clientWidth, scale), Scaled(layout.clientHeight, scale));

    QPalette palette = form.palette();
    // The window's background takes the button-face colour; without auto fill the colour would not
    // be painted.
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form.setPalette(palette);
    form.setAutoFillBackground(true);

    form.setFont(
        FitToControls(WindowFont(layout.fontHeight, scale), layout, layout.fontHeight, scale));
}

void BuildControls(QWidget& form, const WindowLayout& layout, double scale) {
    std::vector<std::pair<int, QWidget*>> tabbed;  // tab position, control
    for (const ControlLayout& control : layout.controls) {
        QWidget* widget = CreateControl(control, form);
        widget->setObjectName(ToQString(control.name));
        // Controls of the window's height inherit the form's font; only the others get one of
        // their own.
        if (control.fontHeight != layout.fontHeight) {
            widget->setFont(ControlFont(form, layout, control, scale));
        }
        if (control.Has(kRedText)) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, Qt::red);
            // Red text on a filled button-face background, so the label does not show the parent's
            // default background.
            palette.setColor(QPalette::Window, form.palette().color(QPalette::Button));
            widget->setPalette(palette);
            widget->setAutoFillBackground(true);
        }
        if (control.Has(kNeverTakesFocus)) {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        if (control.Has(kDisabledAtStart)) {
            widget->setEnabled(false);
        }
        // Geometry is set first, because SizeLabelToText keeps this left and top and only resizes.
        widget->setGeometry(Scaled(control.left, scale), Scaled(control.top, scale),
                            Scaled(control.width, scale), Scaled(control.height, scale));
        if (auto* label = qobject_cast<QLabel*>(widget); label && control.Has(kSizedToText)) {
            SizeLabelToText(*label, layout, scale);
        }
        // A control without a tab position stays out of the chain below.
        if (control.tabOrder) {
            tabbed.emplace_back(*control.tabOrder, widget);
        }
    }

    // Sorted by position; for positions 1, 2, 3 the loop links 1→2, then 2→3.
    std::sort(tabbed.begin(), tabbed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Qt leaves a control that never takes the focus out of setTabOrder; the progress bar has
    // its place in the order all the same (it is simply never focused), so it takes part for the
    // moment of the call.
    for (std::size_t i = 1; i < tabbed.size(); ++i) {
        QWidget* first = tabbed[i - 1].second;
        QWidget* second = tabbed[i].second;
        const Qt::FocusPolicy firstPolicy = first->focusPolicy();
        const Qt::FocusPolicy secondPolicy = second->focusPolicy();
        first->setFocusPolicy(firstPolicy == Qt::NoFocus ? Qt::TabFocus : firstPolicy);
        second->setFocusPolicy(secondPolicy == Qt::NoFocus ? Qt::TabFocus : secondPolicy);
        QWidget::setTabOrder(first, second);
        // The policies are restored at once, so a no-focus control still never takes the focus.
        first->setFocusPolicy(firstPolicy);
        second->setFocusPolicy(secondPolicy);
    }
    if (!tabbed.empty()) {
        // The first control in the tab order has the focus when the window opens.
        tabbed.front().second->setFocus();
    }
}

void SizeLabelToText(QLabel& label, const WindowLayout& layout, double scale) {
    // The row is found by the label's object name; without a row or a parent the label keeps its
    // font and is only resized.
    const ControlLayout* control = FindControl(layout, ToStdString(label.objectName()));
    QWidget* form = label.parentWidget();
    if (control != nullptr && form != nullptr) {
        // The room is the difference of two scaled edges, not the scaled width, so it ends where
        // the neighbouring control's scaled left edge falls.
        const int room = Scaled(control->left + RoomToTheRight(layout, *control), scale) -
                         Scaled(control->left, scale);
        QFont font = ControlFont(*form, layout, *control, scale);
        const QString text = label.text();
        // The measuring lambda tries each candidate pixel size on a copy of the font, leaving
        // `font` untouched until the chosen size is set.
        font.setPixelSize(LargestFittingSize(font.pixelSize(), room, [&font, &text](int size) {
            QFont sized = font;
            sized.setPixelSize(size);
            return QFontMetrics(sized).horizontalAdvance(text);
        }));
        label.setFont(font);
    }
    const QFontMetrics metrics(label.font());
    // Width is the text's advance and height one line of the label's current font.
    label.resize(metrics.horizontalAdvance(label.text()), metrics.height());
}

void CentreOver(QWidget& window, const QRect& area) {
    // The frame geometry includes the title bar and border once the window manager has framed the
    // window; for a 600-wide frame over a 1920-wide area at x 0 the left edge goes to 660.
    const QSize size = window.frameGeometry().size();
    window.move(area.left() + (area.width() - size.width()) / 2,
                area.top() + (area.height() - size.height()) / 2);
}

}  // namespace lirandol
