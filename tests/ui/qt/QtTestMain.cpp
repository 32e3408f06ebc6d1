// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for the Qt front end's tests: one QApplication for all, on the offscreen
// platform unless the caller chose another (a test may also be run under a real X server).
#include <gtest/gtest.h>

#include <QApplication>
#include <QtGlobal>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
