// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/win32/Win32Backend.h"

#include <timeapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "common/win32/WideText.h"
#include "link/ComPortList.h"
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
// A driver that cancels every wait at once would have the event thread spin: after a few such
// waits in a row it pauses this long before the next, and looks for received characters meanwhile.
constexpr int kCancelledWaitsBeforePause = 3;
constexpr DWORD kCancelledWaitPauseMs = 20;
// A read that should return at once but that a driver keeps waiting for a byte: cancelled then.
constexpr DWORD kReadArrivedLimitMs = 20;
// What InputCount reads ahead at most, where only a read can tell what has arrived.
constexpr std::size_t kReadAheadSize = 4096;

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
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    // Runs on a thread of its own when the open is bounded: it holds nothing of this object.
    const auto open = [path, seam = seams_.createFile]() -> SystemOpen {
        if (seam) {
            if (const DWORD refused = seam(kAccess); refused != ERROR_SUCCESS) {
                return {0, static_cast<int>(refused)};
            }
        }
        HANDLE device = CreateFileW(path.c_str(), kAccess, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            return {0, static_cast<int>(GetLastError())};
        }
        return {reinterpret_cast<std::intptr_t>(device), 0};
    };
    const SystemOpen opened =
        OpenWithin(WideToUtf8(path), openWait_, open,
                   [](std::intptr_t device) { CloseHandle(reinterpret_cast<HANDLE>(device)); });
    if (opened.error != 0) {
        const auto error = static_cast<DWORD>(opened.error);
        Raise(OpenErrorKind(error), error);
    }
    device_ = reinterpret_cast<HANDLE>(opened.device);
    portName_ = std::string(portName);
    ResetEvent(stopEvent_);
    gone_ = false;
    cancelledInARow_ = 0;
    noQueueStatus_.store(false);
    readAhead_.clear();
    timerPeriodSet_ = timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;
}

void Win32Backend::SetBufferSizes(int inSize, int outSize) {
    if (inSize <= 0 || outSize <= 0) {
        Raise(ComError::SetupComm, ERROR_INVALID_PARAMETER);
    }
    if (CallSetupComm(static_cast<DWORD>(inSize), static_cast<DWORD>(outSize))) {
        return;
    }
    // The sizes are a hint, and some virtual ports' drivers refuse all but their own: asked
    // again with those, the port works with the driver's buffers. Only a driver that tells none,
    // or refuses its own, fails the open.
    const DWORD refusal = GetLastError();
    COMMPROP properties{};
    if (!GetCommProperties(device_, &properties)) {
        Raise(ComError::SetupComm, refusal);
    }
    if (!CallSetupComm(properties.dwCurrentRxQueue, properties.dwCurrentTxQueue)) {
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

bool Win32Backend::CallSetupComm(DWORD inSize, DWORD outSize) {
    if (const std::optional<bool> answer = SeamAnswer(seams_.setupComm, inSize)) {
        return *answer;
    }
    return SetupComm(device_, inSize, outSize) != FALSE;
}

bool Win32Backend::CallClearCommError(DWORD& errors, COMSTAT& status) {
    if (const std::optional<bool> answer = SeamAnswer(seams_.clearCommError, 0)) {
        return *answer;
    }
    return ClearCommError(device_, &errors, &status) != FALSE;
}

void Win32Backend::Note(const std::string& text) {
    if (noteSink_) {
        noteSink_(text);
    }
}

std::optional<COMSTAT> Win32Backend::QueueStatus(ComError kind, bool goneIsNothing) {
    if (noQueueStatus_.load()) {
        return std::nullopt;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (CallClearCommError(errors, status)) {
        return status;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER) {
        noQueueStatus_.store(true);
        if (notedNoQueueStatus_.insert(portName_).second) {
            Note(portName_ +
                 ": драйвер отклоняет ClearCommError; порт работает без неё: чтение с тайм-аутами, "
                 "отправка ждёт время линии");
        }
        return std::nullopt;
    }
    if (goneIsNothing && MeansDeviceGone(error)) {
        return COMSTAT{};
    }
    Raise(kind, error);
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
    if (input) {
        readAhead_.clear();
    }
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
        // A driver that tells no output queue has the bytes on the line one line time after the
        // write ended, as one whose queue is empty at the first look.
        const std::optional<COMSTAT> queues = QueueStatus(ComError::Write);
        const DWORD queued = queues ? queues->cbOutQue : 0;
        const Clock::time_point now = Clock::now();
        drain.Look(queued, now);
        if (drain.Done(now) || (drain.SeenEmpty() && deadline && now >= *deadline)) {
            lastOnTheLine_ = drain.OnTheLine();
            return written;
        }
        if (deadline && now >= *deadline) {
            // What has not left by the write's timeout is not sent: it is dropped from the queue,
            // as a write cut short by its timeout leaves it, and not counted as written.
            Purge(PURGE_TXCLEAR);
            return written - std::min(queued, written);
        }
        SleepUntilDeadline(drain.NextLook(now, deadline));
    }
}

std::size_t Win32Backend::Read(std::span<std::uint8_t> into) {
    // Asks for no more than has arrived: the read timeouts say "return at once with what is
    // there", but not every driver keeps to that when nothing is (wine's waits for a byte).
    // A device that has gone fails here too: the read failed.
    const std::optional<COMSTAT> queues = QueueStatus(ComError::Read);
    if (!queues) {
        // What InputCount read ahead comes first, then what has arrived since.
        const std::size_t ahead = std::min(into.size(), readAhead_.size());
        std::copy_n(readAhead_.begin(), ahead, into.begin());
        readAhead_.erase(readAhead_.begin(),
                         readAhead_.begin() + static_cast<std::ptrdiff_t>(ahead));
        if (ahead == into.size()) {
            return ahead;
        }
        return ahead + ReadArrived(into.subspan(ahead));
    }
    const std::size_t count = std::min<std::size_t>(into.size(), queues->cbInQue);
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

std::size_t Win32Backend::ReadArrived(std::span<std::uint8_t> into) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent_;
    ResetEvent(readEvent_);
    DWORD got = 0;
    if (!ReadFile(device_, into.data(), ClampToDword(into.size()), nullptr, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            RaiseLastError(ComError::Read);
        }
        if (WaitForSingleObject(readEvent_, kReadArrivedLimitMs) != WAIT_OBJECT_0) {
            // Cancels what this thread started on the device: only this read is under way.
            CancelIo(device_);
        }
    }
    if (!GetOverlappedResult(device_, &overlapped, &got, TRUE)) {
        const DWORD error = GetLastError();
        if (error != ERROR_OPERATION_ABORTED) {
            Raise(ComError::Read, error);
        }
    }
    return got;
}

std::size_t Win32Backend::InputCount() {
    const std::optional<COMSTAT> queues = QueueStatus(ComError::Read, true);
    if (queues) {
        return queues->cbInQue;  // a device that has gone has none: the next Read says why
    }
    // Only a read tells what has arrived: it is kept for the reads to come.
    if (readAhead_.size() < kReadAheadSize) {
        const std::size_t before = readAhead_.size();
        readAhead_.resize(kReadAheadSize);
        try {
            readAhead_.resize(before + ReadArrived(std::span(readAhead_).subspan(before)));
        } catch (...) {
            readAhead_.resize(before);
            throw;
        }
    }
    return readAhead_.size();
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

bool Win32Backend::WaitOnce(DWORD& seen, DWORD& error) {
    seen = 0;
    if (const std::optional<bool> answer = SeamAnswer(seams_.waitCommEvent, watching_)) {
        error = GetLastError();
        return false;
    }
    waitOverlapped_ = OVERLAPPED{};
    waitOverlapped_.hEvent = waitEvent_;
    ResetEvent(waitEvent_);
    waitSeen_ = 0;
    if (WaitCommEvent(device_, &waitSeen_, &waitOverlapped_)) {
        seen = waitSeen_;
        return true;
    }
    error = GetLastError();
    if (error != ERROR_IO_PENDING) {
        return false;
    }
    const HANDLE handles[] = {waitEvent_, stopEvent_};
    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0) {
        const DWORD waitError = woke == WAIT_OBJECT_0 + 1 ? ERROR_SUCCESS : GetLastError();
        EndPendingWait();
        if (waitError != ERROR_SUCCESS) {
            Raise(ComError::Read, waitError);
        }
        return true;  // stopped: nothing seen
    }
    DWORD unused = 0;
    if (!GetOverlappedResult(device_, &waitOverlapped_, &unused, FALSE)) {
        error = GetLastError();
        return false;
    }
    seen = waitSeen_;
    return true;
}

bool Win32Backend::GoneAfterCancelledWait(bool& arrived) {
    arrived = false;
    // Read from the owner's side of the device, the event thread only looks: where the driver
    // refuses ClearCommError, received characters are reported, and InputCount finds out.
    if (noQueueStatus_.load()) {
        arrived = true;
    } else {
        DWORD errors = 0;
        COMSTAT status{};
        if (CallClearCommError(errors, status)) {
            arrived = status.cbInQue > 0;
        } else if (MeansDeviceGone(GetLastError())) {
            return true;
        }
    }
    std::vector<std::string> listed;
    try {
        GetComPortList(listed);
    } catch (const EComPort&) {
        return false;  // the list cannot tell: the device answered, so it is taken as there
    }
    for (const std::string& name : listed) {
        if (!PortNameLess(name, portName_) && !PortNameLess(portName_, name)) {
            return false;
        }
    }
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
        DWORD seen = 0;
        DWORD error = ERROR_SUCCESS;
        const Clock::time_point began = Clock::now();
        if (WaitOnce(seen, error)) {
            cancelledInARow_ = 0;
            // A wait also ends with nothing seen when the mask changes; then it simply starts
            // again.
            const LineEvents events = FromCommMask(seen) & mask;
            if (events != 0 || StopRequested()) {
                return events;
            }
            continue;
        }
        if (NarrowWatch(error)) {
            continue;
        }
        if (error != ERROR_OPERATION_ABORTED || StopRequested()) {
            return WaitFailed(error, mask);
        }
        // Drivers cancel waits for reasons of their own (a mask change, the thread that started
        // an I/O call ending, a driver's own reset): the device is asked whether it is still
        // there, and the wait starts again.
        if (Clock::now() - began < std::chrono::milliseconds(kCancelledWaitPauseMs)) {
            if (++cancelledInARow_ >= kCancelledWaitsBeforePause &&
                WaitForSingleObject(stopEvent_, kCancelledWaitPauseMs) == WAIT_OBJECT_0) {
                return 0;
            }
        } else {
            cancelledInARow_ = 0;
        }
        bool arrived = false;
        if (GoneAfterCancelledWait(arrived)) {
            return WaitFailed(error, mask);
        }
        if (arrived && (mask & kEventRxChar) != 0) {
            return kEventRxChar;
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
