// SPDX-License-Identifier: GPL-3.0-or-later
// The X display lost under the bench window. Qt ends the process (exit status 1) as soon as its
// own thread finds the connection broken, from inside the event loop, whatever the window is
// doing; the bench's runs, on threads of their own, would be cut off in the middle of a frame and
// go unrecorded. So once the display is lost (the watch's thread) the runs are interrupted between
// two frames, and the end of the process (an atexit handler) waits until the station has ended:
// every port closed as usual, every attempt in the journal, and the loss told on standard error.
// A bench window that another program destroys is closed as the user closes it: the runs under
// way end first.
#pragma once

#include "ui/qt/BenchUnit.h"
#include "ui/qt/DisplayWatch.h"

namespace lirandol {

class BenchDisplayEnd {
  public:
    // Watches the display under `window` from now until this object goes. Raises what
    // DisplayWatch raises.
    explicit BenchDisplayEnd(TBenchForm& window);
    ~BenchDisplayEnd();
    BenchDisplayEnd(const BenchDisplayEnd&) = delete;
    BenchDisplayEnd& operator=(const BenchDisplayEnd&) = delete;

    bool Lost() const { return watch_.Lost(); }

  private:
    // At the process's end, while a bench is watched.
    static void EndTheStationFirst();

    BenchSession& session_;
    DisplayWatch watch_;
};

}  // namespace lirandol
