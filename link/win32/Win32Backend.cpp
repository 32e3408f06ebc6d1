// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/win32/Win32Backend.h"

#include <timeapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "common/win32/WideText.h"
#include "link/EComPort.h"
#include "link/LineDrain.h"
#include "link/Sleep.h"
#include "link/win32/Win32Errors.h"

namespace lirandol {

namespace {

// The finest period the system timer offers on every Windows version the program runs on.
constexpr UINT kTimerPeriodMs = 1;
// How long a stopped event wait may take to end before the event thread leaves it to the close.
constexpr DWORD kWaitEndLimitMs = 1000;

struct EventMapping {
    LineEvent event;
    DWORD commEvent;
};
constexpr EventMapping kEventMap[] = {
    {kEventRxChar, EV_RXCHAR}, {kEventTxEmpty, EV_TXEMPTY}, {kEventCts, EV_CTS},
    {kEventDsr, EV_DSR},       {kEventRlsd, EV_RLSD},       {kEventBreak, EV_BREAK},
    {kEventError, EV_ERR},     {kEventRing, EV_RING},       {kEventRx80Full, EV_RX80FULL},
};

DWORD ToCommMask(LineEvents events) {
    DWORD mask = 0;
    for (const EventMapping& m : kEventMap) {
        if ((events & m.event) != 0) {
            mask |= m.commEvent;
        }
    }
    return mask;
}

LineEvents FromCommMask(DWORD mask) {
    LineEvents events = 0;
    for (const EventMapping& m : kEventMap) {
        if ((mask & m.commEvent) != 0) {
            events |= m.event;
        }
    }
    return events;
}

[[noreturn]] void Raise(ComError kind, DWORD error) {
    throw EComPort(kind, static_cast<int>(error));
}

[[noreturn]] void RaiseLastError(ComError kind) {
    Raise(kind, GetLastError());
}

HANDLE NewManualResetEvent() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        RaiseLastError(ComError::SetupComm);
    }
    return event;
}

BYTE ParityCode(TParity parity) {
    switch (parity) {
        case TParity::paNone:
            return NOPARITY;
        case TParity::paOdd:
            return ODDPARITY;
        case TParity::paEven:
            return EVENPARITY;
        case TParity::paMark:
            return MARKPARITY;
        case TParity::paSpace:
            return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE StopBitsCode(TStopBits stopBits) {
    switch (stopBits) {
        case TStopBits::sb1:
            return ONESTOPBIT;
        case TStopBits::sb1_5:
            return ONE5STOPBITS;
        case TStopBits::sb2:
            return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

// An overlapped call in flight on `device`: it ends before the OVERLAPPED goes out of scope.
// Returns whether the call succeeded, with the byte count in `transferred`.
bool FinishOverlapped(HANDLE device, BOOL started, OVERLAPPED& overlapped, DWORD& transferred) {
    if (!started && GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    return GetOverlappedResult(device, &overlapped, &transferred, TRUE) != FALSE;
}

DWORD ClampToDword(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
}

}  // namespace

std::unique_ptr<SerialBackend> CreatePlatformBackend() {
    return std::make_unique<Win32Backend>();
}

Win32Backend::Win32Backend(Seams seams) : seams_(std::move(seams)) {
    try {
        stopEvent_ = NewManualResetEvent();
        waitEvent_ = NewManualResetEvent();
        writeEvent_ = NewManualResetEvent();
        readEvent_ = NewManualResetEvent();
    } catch (...) {
        for (HANDLE event : {stopEvent_, waitEvent_, writeEvent_, readEvent_}) {
            if (event != nullptr) {
                CloseHandle(event);
            }
        }
        throw;
    }
}

Win32Backend::~Win32Backend() {
    CloseDevice();
    for (HANDLE event : {stopEvent_, waitEvent_, writeEvent_, readEvent_}) {
        CloseHandle(event);
    }
}

void Win32Backend::OpenDevice(std::string_view portName) {
    CloseDevice();
    const std::wstring name = Utf8ToWide(portName);
    if (name.empty()) {
        Raise(ComError::NotFound, ERROR_FILE_NOT_FOUND);
    }
    const std::wstring path = L"\\\\.\\" + name;
    HANDLE device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        Raise(OpenErrorKind(error), error);
    }
    device_ = device;
    ResetEvent(stopEvent_);
    gone_ = false;
    timerPeriodSet_ = timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;
}

void Win32Backend::SetBufferSizes(int inSize, int outSize) {
    if (inSize <= 0 || outSize <= 0) {
        Raise(ComError::SetupComm, ERROR_INVALID_PARAMETER);
    }
    if (!SetupComm(device_, static_cast<DWORD>(inSize), static_cast<DWORD>(outSize))) {
        RaiseLastError(ComError::SetupComm);
    }
}

void Win32Backend::ApplyLineSettings(const LineSettings& settings) {
    if (settings.baudRate <= 0 || settings.dataBits < 5 || settings.dataBits > 8) {
        Raise(ComError::SetCommState, ERROR_INVALID_PARAMETER);
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(device_, &dcb)) {
        RaiseLastError(ComError::SetCommState);
    }
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = ParityCode(settings.parity);
    dcb.StopBits = StopBitsCode(settings.stopBits);
    dcb.fBinary = TRUE;
    if (settings.parity == TParity::paNone) {
        dcb.fParity = FALSE;
    } else {
        dcb.fParity = TRUE;
    }
    // No flow control of any kind, and nothing that changes or drops bytes.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // A line error must not stall every later read and write until someone clears it.
    dcb.fAbortOnError = FALSE;
    // DTR and RTS held on while the port is open.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(device_, &dcb)) {
        RaiseLastError(ComError::SetCommState);
    }
    lineSettings_ = settings;
}

void Win32Backend::ApplyTimeouts(const SystemTimeouts& timeouts) {
    COMMTIMEOUTS system{};
    system.ReadIntervalTimeout = timeouts.readInterval;
    system.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
    system.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
    system.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
    system.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
    if (!SetCommTimeouts(device_, &system)) {
        RaiseLastError(ComError::SetCommTimeouts);
    }
    timeouts_ = timeouts;
}

namespace {

// A seam's answer in place of a system call: false, with the answer as the error, when it
// refuses; nullopt when the call is to be made.
std::optional<bool> SeamAnswer(const std::function<DWORD(DWORD)>& seam, DWORD argument) {
    if (!seam) {
        return std::nullopt;
    }
    const DWORD error = seam(argument);
    if (error == ERROR_SUCCESS) {
        return std::nullopt;
    }
    SetLastError(error);
    return false;
}

}  // namespace

bool Win32Backend::CallSetCommMask(DWORD mask) {
    if (const std::optional<bool> answer = SeamAnswer(seams_.setCommMask, mask)) {
        return *answer;
    }
    return SetCommMask(device_, mask) != FALSE;
}

bool Win32Backend::CallEscapeCommFunction(DWORD function) {
    if (const std::optional<bool> answer = SeamAnswer(seams_.escapeCommFunction, function)) {
        return *answer;
    }
    return EscapeCommFunction(device_, function) != FALSE;
}

bool Win32Backend::CallPurgeComm(DWORD flags) {
    if (const std::optional<bool> answer = SeamAnswer(seams_.purgeComm, flags)) {
        return *answer;
    }
    return PurgeComm(device_, flags) != FALSE;
}

void Win32Backend::EscapeLine(DWORD function, bool dropping) {
    if (CallEscapeCommFunction(function)) {
        return;
    }
    const DWORD error = GetLastError();
    if (MeansNoModemLines(error) || (dropping && MeansDeviceGone(error))) {
        return;
    }
    Raise(ComError::EscapeCommFunction, error);
}

void Win32Backend::SetDtr(bool on) {
    EscapeLine(on ? SETDTR : CLRDTR, !on);
}

void Win32Backend::SetRts(bool on) {
    EscapeLine(on ? SETRTS : CLRRTS, !on);
}

void Win32Backend::Purge(DWORD flags) {
    if (CallPurgeComm(flags)) {
        return;
    }
    const DWORD error = GetLastError();
    // A device that has gone holds nothing and has nothing pending any more.
    if (!MeansDeviceGone(error)) {
        Raise(ComError::PurgeComm, error);
    }
}

void Win32Backend::ClearBuffers(bool input, bool output) {
    const DWORD flags = (input ? PURGE_RXCLEAR : 0U) | (output ? PURGE_TXCLEAR : 0U);
    if (flags != 0) {
        Purge(flags);
    }
}

std::optional<std::chrono::steady_clock::time_point> Win32Backend::LastWriteOnTheLine() const {
    return lastOnTheLine_;
}

void Win32Backend::AbortPendingIo() {
    // Only a write can be under way here, and only when it was started from a handler while the
    // owner waits. No read ever is: Read waits for its ReadFile, which completes at once. Nor is
    // PURGE_RXABORT harmless: some implementations of the call (wine's) discard the input with
    // it, and a reply that arrived before the close must still reach OnRxChar inside it.
    Purge(PURGE_TXABORT);
}

std::size_t Win32Backend::Write(std::span<const std::uint8_t> bytes) {
    lastOnTheLine_.reset();
    if (bytes.empty()) {
        return 0;
    }
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (const auto total = WriteTotalTimeout(timeouts_, bytes.size())) {
        deadline = start + *total;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = writeEvent_;
    ResetEvent(writeEvent_);
    DWORD written = 0;
    const DWORD size = ClampToDword(bytes.size());
    const std::optional<bool> refused = SeamAnswer(seams_.writeFile, size);
    // The write timeouts end a write whose line does not drain: it then succeeds with fewer bytes,
    // or, with some drivers, fails with ERROR_SEM_TIMEOUT, which is the same short write.
    if (refused ? !*refused
                : !FinishOverlapped(device_,
                                    WriteFile(device_, bytes.data(), size, nullptr, &overlapped),
                                    overlapped, written)) {
        const DWORD error = GetLastError();
        if (!MeansWriteTimedOut(error)) {
            Raise(ComError::Write, error);
        }
    }
    if (written == 0) {
        return 0;
    }
    return WaitUntilSent(written, deadline);
}

std::size_t Win32Backend::WaitUntilSent(DWORD written, std::optional<Clock::time_point> deadline) {
    // A driver may end the write as soon as it holds the bytes (wine's does, when they are handed
    // to the system): they are on the line one line time after its output queue was seen empty
    // (see LineDrainWatch). The first look comes after the write has ended, so never before the
    // system took the last byte.
    LineDrainWatch drain(lineSettings_, written);
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(device_, &errors, &status)) {
            RaiseLastError(ComError::Write);
        }
        const Clock::time_point now = Clock::now();
        drain.Look(status.cbOutQue, now);
        if (drain.Done(now) || (drain.SeenEmpty() && deadline && now >= *deadline)) {
            lastOnTheLine_ = drain.OnTheLine();
            return written;
        }
        if (deadline && now >= *deadline) {
            // What has not left by the write's timeout is not sent: it is dropped from the queue,
            // as a write cut short by its timeout leaves it, and not counted as written.
            Purge(PURGE_TXCLEAR);
            return written - std::min(status.cbOutQue, written);
        }
        SleepUntilDeadline(drain.NextLook(now, deadline));
    }
}

std::size_t Win32Backend::Read(std::span<std::uint8_t> into) {
    // Asks for no more than has arrived: the read timeouts say "return at once with what is
    // there", but not every driver keeps to that when nothing is (wine's waits for a byte).
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(device_, &errors, &status)) {
        RaiseLastError(ComError::Read);  // a device that has gone, too: the read failed
    }
    const std::size_t count = std::min<std::size_t>(into.size(), status.cbInQue);
    if (count == 0) {
        return 0;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent_;
    ResetEvent(readEvent_);
    DWORD got = 0;
    const BOOL started = ReadFile(device_, into.data(), ClampToDword(count), nullptr, &overlapped);
    if (!FinishOverlapped(device_, started, overlapped, got)) {
        RaiseLastError(ComError::Read);
    }
    return got;
}

std::size_t Win32Backend::InputCount() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(device_, &errors, &status)) {
        const DWORD error = GetLastError();
        if (MeansDeviceGone(error)) {
            return 0;  // nothing can be read from it; the next Read says why
        }
        Raise(ComError::Read, error);
    }
    return status.cbInQue;
}

bool Win32Backend::StopRequested() const {
    return WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0;
}

LineEvents Win32Backend::WaitForStop() {
    WaitForSingleObject(stopEvent_, INFINITE);
    return 0;
}

LineEvents Win32Backend::WaitFailed(DWORD error, LineEvents mask) {
    if (StopRequested()) {
        return 0;
    }
    if (!MeansDeviceGone(error)) {
        Raise(ComError::Read, error);
    }
    // Reported once; a gone device would fail every further wait at once.
    gone_ = true;
    if ((mask & kEventError) != 0) {
        return kEventError;
    }
    return WaitForStop();
}

DWORD Win32Backend::SmallestMask(LineEvents mask) {
    // What the port object needs are the received characters; line errors come with them where
    // the driver has them. Without the modem-line, ring and buffer events nothing it relies on
    // is lost.
    return ToCommMask(mask & (kEventRxChar | kEventError));
}

void Win32Backend::WatchEvents(LineEvents mask) {
    const DWORD full = ToCommMask(mask);
    smallestMask_ = SmallestMask(mask);
    if (CallSetCommMask(full)) {
        watching_ = full;
        return;
    }
    DWORD error = GetLastError();
    // Some drivers (CH340's) take no mask with the modem-line and ring events.
    if (error == ERROR_INVALID_PARAMETER && full != smallestMask_) {
        if (CallSetCommMask(smallestMask_)) {
            watching_ = smallestMask_;
            return;
        }
        error = GetLastError();
    }
    // Without the watch no reply would ever be seen: the open fails rather than every search on
    // this port saying that nothing answered.
    Raise(ComError::SetupComm, error);
}

bool Win32Backend::NarrowWatch(DWORD error) {
    // A driver that takes the full mask but then cannot watch the modem lines fails the wait
    // (wine's does on a port without them). The smallest mask watches no modem line.
    if (watching_ == smallestMask_ || !MeansNoModemLines(error) || StopRequested() ||
        !CallSetCommMask(smallestMask_)) {
        return false;
    }
    watching_ = smallestMask_;
    return true;
}

LineEvents Win32Backend::WaitEvents(LineEvents mask) {
    for (;;) {
        if (StopRequested()) {
            return 0;
        }
        if (gone_) {
            return WaitForStop();
        }

        waitOverlapped_ = OVERLAPPED{};
        waitOverlapped_.hEvent = waitEvent_;
        ResetEvent(waitEvent_);
        waitSeen_ = 0;
        if (!WaitCommEvent(device_, &waitSeen_, &waitOverlapped_)) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) {
                if (NarrowWatch(error)) {
                    continue;
                }
                return WaitFailed(error, mask);
            }
            const HANDLE handles[] = {waitEvent_, stopEvent_};
            const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            if (woke != WAIT_OBJECT_0) {
                const DWORD waitError = woke == WAIT_OBJECT_0 + 1 ? ERROR_SUCCESS : GetLastError();
                EndPendingWait();
                if (waitError != ERROR_SUCCESS) {
                    Raise(ComError::Read, waitError);
                }
                return 0;
            }
            DWORD unused = 0;
            if (!GetOverlappedResult(device_, &waitOverlapped_, &unused, FALSE)) {
                const DWORD waitError = GetLastError();
                if (NarrowWatch(waitError)) {
                    continue;
                }
                return WaitFailed(waitError, mask);
            }
        }
        // A wait also ends with nothing seen when the mask changes; then it simply starts again.
        const LineEvents events = FromCommMask(waitSeen_) & mask;
        if (events != 0) {
            return events;
        }
    }
}

void Win32Backend::EndPendingWait() noexcept {
    // A change of the event mask ends a pending WaitCommEvent at once, with nothing seen; the
    // cancel is for a driver that does not. Should the wait still not end, its OVERLAPPED and
    // result are members, so a late completion writes nowhere it must not, and releasing the
    // device ends it for good.
    CallSetCommMask(0);
    // Cancels what this thread started on the device, which is the wait alone: it is started
    // and ended on the event thread, and every other overlapped call belongs to the owner.
    CancelIo(device_);
    if (WaitForSingleObject(waitEvent_, kWaitEndLimitMs) == WAIT_OBJECT_0) {
        DWORD unused = 0;
        GetOverlappedResult(device_, &waitOverlapped_, &unused, FALSE);
    }
}

void Win32Backend::CancelWait() {
    // The event thread ends its own WaitCommEvent when it sees this (EndPendingWait).
    SetEvent(stopEvent_);
}

void Win32Backend::CloseDevice() noexcept {
    if (device_ == INVALID_HANDLE_VALUE) {
        return;
    }
    CloseHandle(device_);
    device_ = INVALID_HANDLE_VALUE;
    if (timerPeriodSet_) {
        timeEndPeriod(kTimerPeriodMs);
        timerPeriodSet_ = false;
    }
}

}  // namespace lirandol
