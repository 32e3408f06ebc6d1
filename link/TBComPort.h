// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port object: stored settings, open and close, buffered I/O, and receive
// notifications handed to the thread that owns it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "link/ComSettings.h"
#include "link/HandOverQueue.h"
#include "link/SerialBackend.h"

namespace lirandol {

class TBComPort;
class TComThread;

// Receive notification: Count is the input count measured just before the call, always above 0.
using TRxCharEvent = std::function<void(TBComPort& Sender, int Count)>;

// Optional trace of what crosses the line (for --trace); called on the owner thread.
enum class TraceDirection { Sent, Received };
using TTraceEvent = std::function<void(TraceDirection, std::span<const std::uint8_t>)>;
// The backend's remarks on how it drives the device, for the same trace.
using TTraceNoteEvent = std::function<void(const std::string& note)>;

// Every member is called on the owner thread (the one whose queue the object was given); only the
// event thread of an open port runs elsewhere, and it touches nothing but the backend's wait.
class TBComPort {
  public:
    // The port object belongs to the thread that creates it: its notifications run there.
    explicit TBComPort(std::unique_ptr<SerialBackend> backend = CreatePlatformBackend(),
                       HandOverQueue& owner = HandOverQueue::ForCurrentThread());
    // Closes an open port first. Never throws. Not to be destroyed from inside its own OnRxChar.
    ~TBComPort();
    TBComPort(const TBComPort&) = delete;
    TBComPort& operator=(const TBComPort&) = delete;

    // Stored settings: while closed they are only stored, and take effect at the next open.
    TBaudRate BaudRate = TBaudRate::br9600;
    TByteSize ByteSize = TByteSize::bs8;
    TParity Parity = TParity::paNone;
    TStopBits StopBits = TStopBits::sb1;
    int InBufSize = 2048;
    int OutBufSize = 2048;
    TSyncMethod SyncMethod = TSyncMethod::smThreadSync;
    TComTimeouts Timeouts;
    TRxCharEvent OnRxChar;
    TTraceEvent OnTrace;
    TTraceNoteEvent OnTraceNote;
    // How long an open waits for the system to open the device (none: as long as it takes), and
    // what the owner does while it is slow (see link/OpenWait.h); taken at each open.
    std::optional<std::chrono::milliseconds> OpenTimeout;
    std::function<void()> OnOpenWait;

    const std::string& Port() const { return port_; }
    // The name cannot change while a port is open: then this does nothing and returns false.
    bool SetPort(std::string name);

    bool Connected() const { return connected_; }

    // Opens from now on share `round`'s look at what other programs hold (null: each open looks
    // for itself); see BusyCheckRound.
    void JoinBusyCheckRound(std::shared_ptr<BusyCheckRound> round) {
        backend_->JoinBusyCheckRound(std::move(round));
    }

    // Opens the port named by Port(): device, buffer sizes, line settings (which hold DTR and RTS
    // on), timeouts, then the event thread. On failure the device is released, the port is
    // closed again and EComPort is raised (OpenTimedOut when the system's open took longer than
    // OpenTimeout). Nothing when already open.
    void Open();
    // Waits (bounded by the write timeout) for the output to leave, drops DTR then RTS, aborts
    // pending I/O, stops the event thread (running the notification it is blocked on, if any, so
    // OnRxChar may run inside the close while the port is still open under its name), discards
    // both buffers, releases the device. Line events not yet handed over when the close begins
    // are never dispatched. Nothing when closed. Whatever fails, every step is still tried and
    // the port ends closed, its device released; then the close raises, in this order of
    // precedence: the first failure to drop DTR or RTS or to abort; the write error, when output
    // did not leave in time (it is discarded with the buffers); the event thread's failure, when
    // it stopped watching the line before the close. May be called from inside OnRxChar; called
    // from an OnRxChar that this very close runs, it does nothing, and the close under way
    // finishes the job.
    void Close();

    // The I/O calls need an open port; on a closed one they raise the error of their kind
    // (PurgeComm, Write, Read) without touching the device.
    void ClearBuffers(bool input, bool output);
    // Waits until written or timed out; returns the count written.
    int Write(const void* buffer, int count);
    // When the line took the bytes of the last Write (see SerialBackend::LastWriteOnTheLine).
    std::optional<std::chrono::steady_clock::time_point> LastWriteOnTheLine() const {
        return backend_->LastWriteOnTheLine();
    }
    // Returns at once with what has arrived, up to count.
    int Read(void* buffer, int count);
    int InputCount();
    // Raises the read error of a device that has gone while the port was open, without taking
    // any byte of what has arrived: a probe tells a port pulled out from a silent one by it.
    void CheckPresent();

    // The queue on which notifications reach the owner.
    HandOverQueue& Owner() const { return owner_; }

  private:
    // Runs on the owner, from the hand-over of event thread number `thread`; never throws.
    void DispatchEvents(std::uint64_t thread, LineEvents events) noexcept;
    // Returns the event thread's failure (TComThread::Failure).
    std::exception_ptr StopEventThread() noexcept;
    void ReleaseDevice() noexcept;  // discards both buffers, releases the device, marks closed

    std::unique_ptr<SerialBackend> backend_;
    HandOverQueue& owner_;
    std::unique_ptr<TComThread> thread_;
    std::uint64_t threadNumber_ = 0;       // of thread_; each open starts a new one
    std::uint64_t dispatchingThread_ = 0;  // whose dispatch is running now; 0: none
    std::string port_ = "COM1";
    bool connected_ = false;
    bool closing_ = false;               // a Close is under way (it may run OnRxChar)
    bool notificationsStopped_ = false;  // OnRxChar threw: no more until this port is closed
};

}  // namespace lirandol
