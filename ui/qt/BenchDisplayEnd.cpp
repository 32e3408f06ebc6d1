// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/BenchDisplayEnd.h"

#include <QMetaObject>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lirandol {

namespace {

// The watch whose bench the end of the process waits for; null while none is watched.
std::atomic<BenchDisplayEnd*> watched{nullptr};

}  // namespace

void BenchDisplayEnd::EndTheStationFirst() {
    if (const BenchDisplayEnd* end = watched.exchange(nullptr)) {
        end->session_.Interrupt();
        end->session_.WaitForEnd();
        if (end->Lost()) {
            std::fputs("lirandol: связь с дисплеем потеряна, программа завершена\n", stderr);
        }
    }
}

BenchDisplayEnd::BenchDisplayEnd(TBenchForm& window)
    : session_(window.Session()), watch_(window, [&window] {
          window.Session().Interrupt();
          // Should Qt not end the process itself, the window closes once the runs have ended.
          QMetaObject::invokeMethod(
              &window, [&window] { window.close(); }, Qt::QueuedConnection);
      }) {
    static const bool registered = std::atexit(EndTheStationFirst) == 0;
    (void)registered;
    watched.store(this);
}

BenchDisplayEnd::~BenchDisplayEnd() {
    watched.store(nullptr);
}

}  // namespace lirandol
