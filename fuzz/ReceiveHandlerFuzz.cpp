// SPDX-License-Identifier: GPL-3.0-or-later
// The receive handler's read-and-recognise path: eu2ComPortRxChar on an open port object whose
// line holds any bytes, told any count (also far above 256 and beyond what has arrived), in any
// search state. Checked against the plain reference of the rule and the handler's own steps:
// it asks for no more than 256 bytes, consumes what it asked for, and changes the search state
// and the window only when no reply had been found before and these bytes hold one.
//
// Input: a byte of state (bit 0: a reply was found before; bit 1: a search is running), two
// bytes of count (little-endian), then the bytes waiting on the line.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "fuzz/ReplyReference.h"
#include "link/HandOverQueue.h"
#include "link/SerialBackend.h"
#include "link/TBComPort.h"
#include "operations/PortSearch.h"
#include "operations/SearchState.h"
#include "tests/support/RecordingView.h"
#include "tests/support/VirtualClock.h"

namespace {

using namespace lirandol;

// A line that holds whatever the input says has arrived. Its event wait only ever ends with the
// port's close, so the event thread sleeps for the whole run and never hands anything over: the
// target calls the handler itself.
class ArrivedBytes final : public SerialBackend {
  public:
    void Hold(const std::uint8_t* bytes, std::size_t size) {
        waiting_.assign(bytes, bytes + size);
        largestReadAsked_ = 0;
        reads_ = 0;
    }
    std::size_t Waiting() const { return waiting_.size(); }
    std::size_t LargestReadAsked() const { return largestReadAsked_; }
    int Reads() const { return reads_; }

    void OpenDevice(std::string_view) override {}
    void SetBufferSizes(int, int) override {}
    void ApplyLineSettings(const LineSettings&) override {}
    void ApplyTimeouts(const SystemTimeouts&) override {}
    void SetDtr(bool) override {}
    void SetRts(bool) override {}
    void ClearBuffers(bool input, bool) override {
        if (input) {
            waiting_.clear();
        }
    }
    int DrainOutput() noexcept override { return 0; }
    void AbortPendingIo() override {}
    std::size_t Write(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
    std::size_t Read(std::span<std::uint8_t> into) override {
        ++reads_;
        largestReadAsked_ = std::max(largestReadAsked_, into.size());
        const std::size_t count = std::min(into.size(), waiting_.size());
        std::copy_n(waiting_.begin(), count, into.begin());
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
        return count;
    }
    std::size_t InputCount() override { return waiting_.size(); }
    void WatchEvents(LineEvents) override {}
    LineEvents WaitEvents(LineEvents) override {
        std::unique_lock lock(mutex_);
        cancelledChanged_.wait(lock, [this] { return cancelled_; });
        return 0;
    }
    void CancelWait() override {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        cancelledChanged_.notify_all();
    }
    void CloseDevice() noexcept override {}

  private:
    std::deque<std::uint8_t> waiting_;  // owner thread only
    std::size_t largestReadAsked_ = 0;
    int reads_ = 0;
    std::mutex mutex_;
    std::condition_variable cancelledChanged_;
    bool cancelled_ = false;
};

// One port object, opened once for the whole run.
struct OpenPort {
    OpenPort() : port(std::unique_ptr<SerialBackend>(line), queue) {
        port.SetPort("ttyUSB0");
        port.Open();
    }
    HandOverQueue queue;
    ArrivedBytes* line = new ArrivedBytes;  // owned by the port object
    TBComPort port;
};

[[noreturn]] void Fail() {
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static OpenPort open;
    if (size < 3) {
        return 0;
    }
    const bool foundBefore = (data[0] & 1U) != 0;
    const bool searching = (data[0] & 2U) != 0;
    const int count = data[1] | (data[2] << 8);
    const std::uint8_t* arrived = data + 3;
    const std::size_t arrivedSize = size - 3;

    open.line->Hold(arrived, arrivedSize);
    SearchState state{foundBefore, foundBefore ? "ttyS0" : "", searching};
    test::RecordingView view;
    test::VirtualClock clock;

    eu2ComPortRxChar(view, clock, state, open.port, count);

    // It asks for Count bytes, never more than 256, and consumes what it asked for.
    const std::size_t asked = std::min<std::size_t>(static_cast<std::size_t>(count), 256);
    const std::size_t consumed = std::min(asked, arrivedSize);
    if (open.line->LargestReadAsked() != asked || open.line->Reads() > 1 ||
        open.line->Waiting() != arrivedSize - consumed) {
        Fail();
    }

    std::uint8_t buffer[256] = {};
    std::memcpy(buffer, arrived, consumed);
    const bool reply = fuzz::ReferenceFindsReply(buffer, asked);

    if (foundBefore || !reply) {
        // Nothing changes: the bytes are dropped.
        if (state.PortFound != foundBefore || state.FoundPortName != (foundBefore ? "ttyS0" : "") ||
            !view.labels.empty() || !view.buttons.empty()) {
            Fail();
        }
        return 0;
    }
    if (!state.PortFound || state.FoundPortName != "ttyUSB0" ||
        view.labels != std::vector<std::string>{"ttyUSB0"}) {
        Fail();
    }
    // During a search the search itself sets ProgButton when it ends.
    const std::vector<std::string> buttons =
        searching ? std::vector<std::string>{} : std::vector<std::string>{"prog 1"};
    if (view.buttons != buttons) {
        Fail();
    }
    return 0;
}
