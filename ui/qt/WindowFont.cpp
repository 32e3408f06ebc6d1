// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/WindowFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "ui/MainFormLayout.h"
#include "ui/qt/QtText.h"

namespace lirandol {

namespace {

// Where Linux distributions put Wine's Tahoma, which has Tahoma's metrics and Cyrillic letters.
const char* const kMetricCompatibleTahomaFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",               // Debian, Ubuntu: fonts-wine
    "/usr/share/fonts/wine-tahoma-fonts/tahoma.ttf",  // Fedora: wine-tahoma-fonts
};

// Room a push button's frame and bevel take on each side of its text.
constexpr int kButtonTextMargin = 8;
constexpr int kSpeedButtonTextMargin = 2;

QString ChooseFamily() {
    const QString wanted = ToQString(kWindowFontName);
    if (QFontDatabase::families().contains(wanted, Qt::CaseInsensitive)) {
        return wanted;
    }
    for (const char* file : kMetricCompatibleTahomaFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(file));
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(wanted)) {
            return wanted;
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Whether `text` in `metrics` fits `control` at `scale`, given the window's client width.
bool Fits(const QFontMetrics& metrics, const ControlLayout& control, int clientWidth,
          double scale) {
    const QString text = ToQString(control.text);
    const int textWidth = metrics.horizontalAdvance(text);
    switch (control.kind) {
        case ControlKind::Label:
            if (control.Has(kSizedToText)) {
                // It grows to the right: it must stay inside the window.
                return Scaled(control.left, scale) + textWidth <= Scaled(clientWidth, scale);
            }
            return textWidth <= Scaled(control.width, scale);
        case ControlKind::PushButton:
            return textWidth + 2 * Scaled(kButtonTextMargin, scale) <=
                       Scaled(control.width, scale) &&
                   metrics.height() <= Scaled(control.height, scale);
        case ControlKind::SpeedButton:
            return textWidth + 2 * Scaled(kSpeedButtonTextMargin, scale) <=
                       Scaled(control.width, scale) &&
                   metrics.height() <= Scaled(control.height, scale);
        case ControlKind::ProgressBar:
        case ControlKind::Memo:
            return true;  // no text of their own to fit (a memo wraps its text)
    }
    return true;
}

}  // namespace

QString WindowFontFamily() {
    static const QString family = ChooseFamily();
    return family;
}

double DesignScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 1.0;
    }
    const double scale = screen->logicalDotsPerInch() / 96.0;
    return scale > 0.0 ? scale : 1.0;
}

int Scaled(int designPixels, double scale) {
    return static_cast<int>(std::lround(designPixels * scale));
}

QFont WindowFont(int fontHeight, double scale) {
    QFont font(WindowFontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, Scaled(fontHeight, scale)));
    return font;
}

QFont FitToControls(QFont font, const WindowLayout& layout, int fontHeight, double scale) {
    constexpr int kSmallestPixelSize = 6;
    for (; font.pixelSize() > kSmallestPixelSize; font.setPixelSize(font.pixelSize() - 1)) {
        const QFontMetrics metrics(font);
        bool allFit = true;
        for (const ControlLayout& control : layout.controls) {
            if (control.fontHeight == fontHeight && !control.text.empty() &&
                !Fits(metrics, control, layout.clientWidth, scale)) {
                allFit = false;
                break;
            }
        }
        if (allFit) {
            break;
        }
    }
    return font;
}

}  // namespace lirandol
