// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 backend and the port list under wine, against virtual acceptors behind COM ports that
// wine maps to pseudo-terminals (scripts/run-windows-tests.sh sets them up):
//   COM5  a device that never sends anything
//   COM6  an acceptor: it sends its reply frame on every open and answers each frame it is sent
//         with 01 02 03 04 05
//   COM7  an acceptor that vanishes, as a pulled-out adapter, after three frames
// What the port object does on them is the serial port contract (tests/link/contract/), which
// the Linux backend meets too; Windows' own here are the port list, and the answers of real
// drivers that wine's never gives, played through the backend's seams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/ComPortList.h"
#include "link/EComPort.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "link/win32/Win32Backend.h"
#include "tests/link/contract/SerialPortContract.h"
#include "tests/support/HandOverWait.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;

class WineContractPorts final : public PortContractPorts {
  public:
    std::string SilentPort() override { return "COM5"; }
    std::string AcceptorPort() override { return "COM6"; }
    std::string VanishingPort() override { return "COM7"; }
    std::vector<std::string> MissingPorts() override { return {"COM9", "COM5X", "NOSUCHPORT"}; }
    // The acceptor notices a close by looking at its pseudo-terminal, which takes it a moment;
    // an open of the same port right after a close could pass unnoticed, and bring no reply.
    void LetTheAcceptorSeeTheClose() override { std::this_thread::sleep_for(300ms); }
    ~WineContractPorts() override { LetTheAcceptorSeeTheClose(); }
};

INSTANTIATE_TEST_SUITE_P(Win32, SerialPortContract,
                         ::testing::Values(PortContractPlatform{
                             "WineComPorts", [] { return std::make_unique<WineContractPorts>(); }}),
                         [](const auto& platform) { return platform.param.name; });

TEST(RegistryPortList, ListsTheMappedPortsSorted) {
    std::vector<std::string> ports{"stale"};
    GetComPortList(ports);
    EXPECT_THAT(ports, testing::IsSupersetOf({"COM5", "COM6", "COM7"}));
    std::vector<std::string> sorted = ports;
    SortPortNames(sorted);
    EXPECT_EQ(ports, sorted);
}

// --- Drivers that answer otherwise than wine's -------------------------------------------------

// The acceptor's port as the program opens it, on a backend whose seams answer for the driver.
struct SeamedPort {
    explicit SeamedPort(Win32Backend::Seams seams)
        : port(std::make_unique<Win32Backend>(std::move(seams)), queue) {
        ApplyEu2PortSettings(port);
        port.OnRxChar = [this](TBComPort& sender, int) {
            std::array<std::uint8_t, 64> bytes{};
            const int got = sender.Read(bytes.data(), static_cast<int>(bytes.size()));
            received.insert(received.end(), bytes.begin(), bytes.begin() + got);
        };
    }
    bool ReceiveAtLeast(std::size_t count) {
        return WaitUntil([&] {
            queue.RunPending();
            return received.size() >= count;
        });
    }

    HandOverQueue& queue = HandOverQueue::ForCurrentThread();
    TBComPort port;
    std::vector<std::uint8_t> received;
};

// The masks a driver was asked for, in order; it refuses each that `refuse` names.
class MaskDriver {
  public:
    explicit MaskDriver(std::function<DWORD(DWORD)> refuse) : refuse_(std::move(refuse)) {}
    Win32Backend::Seams Seams() {
        Win32Backend::Seams seams;
        seams.setCommMask = [this](DWORD mask) {
            std::lock_guard lock(mutex_);
            asked_.push_back(mask);
            return mask == 0 ? DWORD{ERROR_SUCCESS} : refuse_(mask);
        };
        return seams;
    }
    std::vector<DWORD> Asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

  private:
    std::function<DWORD(DWORD)> refuse_;
    mutable std::mutex mutex_;
    std::vector<DWORD> asked_;
};

constexpr DWORD kEveryEvent =
    EV_RXCHAR | EV_TXEMPTY | EV_CTS | EV_DSR | EV_RLSD | EV_BREAK | EV_ERR | EV_RING | EV_RX80FULL;
constexpr DWORD kSmallestMask = EV_RXCHAR | EV_ERR;

TEST(Win32Drivers, AFullEventMaskRefusedFallsBackToTheSmallestAndTheReplyStillArrives) {
    // A CH340 driver's answer to every mask beyond received characters and line errors.
    MaskDriver driver([](DWORD mask) {
        return (mask & ~kSmallestMask) != 0 ? DWORD{ERROR_INVALID_PARAMETER} : DWORD{0};
    });
    {
        SeamedPort p(driver.Seams());
        PortCommand(p.port, "COM6", "INIT");
        EXPECT_TRUE(p.ReceiveAtLeast(kContractReply.size()));
        EXPECT_THAT(p.received, testing::ElementsAreArray(kContractReply));
        PortCommand(p.port, "COM6", "DONE");
    }
    const std::vector<DWORD> asked = driver.Asked();
    ASSERT_GE(asked.size(), 2U);
    EXPECT_EQ(asked[0], kEveryEvent);
    EXPECT_EQ(asked[1], kSmallestMask);
    std::this_thread::sleep_for(300ms);  // the acceptor sees the close
}

struct MaskRefusal {
    std::string_view name;
    DWORD error;
    std::size_t masksTried;  // the full one, and the smallest only after ERROR_INVALID_PARAMETER
};

void PrintTo(const MaskRefusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class Win32MaskRefused : public testing::TestWithParam<MaskRefusal> {};

TEST_P(Win32MaskRefused, FailsTheOpenWithItsCodeAndReleasesThePort) {
    const MaskRefusal& refusal = GetParam();
    MaskDriver driver([&](DWORD) { return refusal.error; });
    SeamedPort p(driver.Seams());
    try {
        PortCommand(p.port, "COM5", "INIT");
        ADD_FAILURE() << "the open raised nothing";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Ошибка функции SetupComm");
        EXPECT_EQ(static_cast<DWORD>(e.OsError()), refusal.error);
    }
    EXPECT_FALSE(p.port.Connected());
    EXPECT_EQ(driver.Asked().size(), refusal.masksTried);
    // The device was released: the port opens at once, by this program or another.
    TBComPort next(CreatePlatformBackend(), p.queue);
    ApplyEu2PortSettings(next);
    EXPECT_NO_THROW(PortCommand(next, "COM5", "INIT"));
    EXPECT_NO_THROW(PortCommand(next, "COM5", "DONE"));
}

INSTANTIATE_TEST_SUITE_P(Answers, Win32MaskRefused,
                         testing::Values(MaskRefusal{"EveryMaskInvalid", ERROR_INVALID_PARAMETER,
                                                     2},
                                         MaskRefusal{"DeviceFailure", ERROR_GEN_FAILURE, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

// A driver that cannot set the modem lines (Bluetooth, some virtual ports): no error, at open
// or close, and the port is free again afterwards.
TEST(Win32Drivers, APortWithoutModemLinesOpensAndClosesWithoutError) {
    for (const DWORD error : {DWORD{ERROR_NOT_SUPPORTED}, DWORD{ERROR_INVALID_FUNCTION},
                              DWORD{ERROR_INVALID_PARAMETER}}) {
        Win32Backend::Seams seams;
        seams.escapeCommFunction = [error](DWORD) { return error; };
        for (int round = 0; round < 2; ++round) {
            SeamedPort p(seams);
            EXPECT_NO_THROW(PortCommand(p.port, "COM5", "INIT")) << "error " << error;
            EXPECT_NO_THROW(PortCommand(p.port, "COM5", "DONE")) << "error " << error;
            EXPECT_FALSE(p.port.Connected());
        }
    }
}

// A write that the driver ends with ERROR_SEM_TIMEOUT is a write its timeout cut short: fewer
// bytes, no error (the run then raises its write error); any other failure is the write's error.
TEST(Win32Drivers, AWriteEndedBySemaphoreTimeoutIsAShortWrite) {
    for (const DWORD error : {DWORD{ERROR_SEM_TIMEOUT}, DWORD{ERROR_GEN_FAILURE}}) {
        Win32Backend::Seams seams;
        seams.writeFile = [error](DWORD) { return error; };
        SeamedPort p(seams);
        PortCommand(p.port, "COM5", "INIT");
        const std::array<std::uint8_t, 5> frame{0x82, 0x00, 0x55, 0xD2, 0xA9};
        if (error == ERROR_SEM_TIMEOUT) {
            EXPECT_EQ(p.port.Write(frame.data(), 5), 0);
        } else {
            try {
                p.port.Write(frame.data(), 5);
                ADD_FAILURE() << "the write raised nothing";
            } catch (const EComPort& e) {
                EXPECT_STREQ(e.what(), "Ошибка записи в порт");
                EXPECT_EQ(static_cast<DWORD>(e.OsError()), error);
            }
        }
        EXPECT_NO_THROW(PortCommand(p.port, "COM5", "DONE"));
    }
}

struct CloseRefusal {
    std::string_view name;
    Win32Backend::Seams seams;
    std::string_view message;
};

void PrintTo(const CloseRefusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class Win32CloseRefused : public testing::TestWithParam<CloseRefusal> {};

TEST_P(Win32CloseRefused, RaisesOnlyOnceTheHandleIsReleased) {
    const CloseRefusal& refusal = GetParam();
    SeamedPort p(refusal.seams);
    PortCommand(p.port, "COM6", "INIT");
    EXPECT_TRUE(p.ReceiveAtLeast(kContractReply.size()));
    try {
        PortCommand(p.port, "COM6", "DONE");
        ADD_FAILURE() << "the close raised nothing";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.what(), refusal.message);
        EXPECT_EQ(static_cast<DWORD>(e.OsError()), DWORD{ERROR_IO_DEVICE});
    }
    EXPECT_FALSE(p.port.Connected());
    std::this_thread::sleep_for(300ms);  // the acceptor sees the close
    // The next open of the same port succeeds, and the acceptor answers it.
    SeamedPort next({});
    PortCommand(next.port, "COM6", "INIT");
    EXPECT_TRUE(next.ReceiveAtLeast(kContractReply.size()));
    PortCommand(next.port, "COM6", "DONE");
    std::this_thread::sleep_for(300ms);
}

Win32Backend::Seams RefuseDroppingDtr() {
    Win32Backend::Seams seams;
    seams.escapeCommFunction = [](DWORD function) {
        return function == CLRDTR ? DWORD{ERROR_IO_DEVICE} : DWORD{0};
    };
    return seams;
}

Win32Backend::Seams RefuseAbortingIo() {
    Win32Backend::Seams seams;
    seams.purgeComm = [](DWORD flags) {
        return (flags & PURGE_TXABORT) != 0 ? DWORD{ERROR_IO_DEVICE} : DWORD{0};
    };
    return seams;
}

INSTANTIATE_TEST_SUITE_P(Steps, Win32CloseRefused,
                         testing::Values(CloseRefusal{"DropDtr", RefuseDroppingDtr(),
                                                      "Ошибка функции EscapeCommFunction"},
                                         CloseRefusal{"AbortIo", RefuseAbortingIo(),
                                                      "Ошибка функции PurgeComm"}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Waits that drivers cancel, buffer sizes and queue counts they refuse, opens they hold up ---

// Counts a seam's calls and answers the first `refused` of them with `error` (all of them with a
// negative `refused`).
struct CountedRefusal {
    DWORD error;
    int refused;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::function<DWORD(DWORD)> Seam() const {
        return [error = error, refused = refused, calls = calls](DWORD) {
            const int call = ++*calls;
            return refused < 0 || call <= refused ? error : DWORD{ERROR_SUCCESS};
        };
    }
};

// Drivers cancel event waits for reasons of their own, the device still there: the wait starts
// again, and the reply the acceptor sent meanwhile still arrives.
TEST(Win32Drivers, AWaitEndedCancelledStartsAgainAndTheReplyStillArrives) {
    for (const int cancelled : {1, 5, -1}) {
        SCOPED_TRACE(cancelled < 0 ? std::string("every wait") : std::to_string(cancelled));
        const CountedRefusal refusal{ERROR_OPERATION_ABORTED, cancelled};
        Win32Backend::Seams seams;
        seams.waitCommEvent = refusal.Seam();
        SeamedPort p(seams);
        PortCommand(p.port, "COM6", "INIT");
        EXPECT_TRUE(p.ReceiveAtLeast(kContractReply.size()));
        EXPECT_THAT(p.received, testing::ElementsAreArray(kContractReply));
        EXPECT_NO_THROW(PortCommand(p.port, "COM6", "DONE"));
        EXPECT_GE(refusal.calls->load(), 1);
        std::this_thread::sleep_for(300ms);  // the acceptor sees the close
    }
}

// A cancelled wait counts as the device gone only when the device says so: here its driver
// answers ClearCommError as for a removed device, and the wait reports the device gone once.
TEST(Win32Drivers, ACancelledWaitOnADeviceThatHasGoneReportsItGone) {
    Win32Backend::Seams seams;
    seams.waitCommEvent = CountedRefusal{ERROR_OPERATION_ABORTED, -1}.Seam();
    Win32Backend backend(seams);
    backend.OpenDevice("COM5");
    backend.WatchEvents(kAllLineEvents);
    std::atomic<LineEvents> seen{0};
    std::thread waiter([&] { seen = backend.WaitEvents(kAllLineEvents); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(seen.load(), 0U) << "the device is still there: the wait goes on";
    backend.CancelWait();
    waiter.join();
    backend.CloseDevice();

    Win32Backend::Seams goneSeams = seams;
    goneSeams.clearCommError = [](DWORD) { return DWORD{ERROR_DEVICE_REMOVED}; };
    Win32Backend gone(goneSeams);
    gone.OpenDevice("COM5");
    gone.WatchEvents(kAllLineEvents);
    EXPECT_EQ(gone.WaitEvents(kAllLineEvents), kEventError);
    gone.CancelWait();
    EXPECT_EQ(gone.WaitEvents(kAllLineEvents), 0U);
    gone.CloseDevice();
}

// Buffer sizes are a hint: a driver that refuses ours is asked with its own, and only a refusal
// of those fails the open, with its code.
TEST(Win32Drivers, BufferSizesRefusedAreAskedAgainWithTheDriversOwn) {
    auto asked = std::make_shared<std::vector<DWORD>>();
    const auto refuse = [asked](int refusals) {
        return [asked, refusals](DWORD inSize) {
            asked->push_back(inSize);
            if (static_cast<int>(asked->size()) > refusals) {
                return DWORD{ERROR_SUCCESS};
            }
            return asked->size() == 1 ? DWORD{ERROR_INVALID_PARAMETER} : DWORD{ERROR_GEN_FAILURE};
        };
    };
    {
        Win32Backend::Seams seams;
        seams.setupComm = refuse(1);
        SeamedPort p(seams);
        PortCommand(p.port, "COM6", "INIT");
        EXPECT_TRUE(p.ReceiveAtLeast(kContractReply.size()));
        PortCommand(p.port, "COM6", "DONE");
        ASSERT_EQ(asked->size(), 2U);
        EXPECT_EQ((*asked)[0], 2048U);
        std::this_thread::sleep_for(300ms);
    }
    asked->clear();
    Win32Backend::Seams seams;
    seams.setupComm = refuse(2);
    SeamedPort p(seams);
    try {
        PortCommand(p.port, "COM5", "INIT");
        ADD_FAILURE() << "the open raised nothing";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Ошибка функции SetupComm");
        EXPECT_EQ(static_cast<DWORD>(e.OsError()), DWORD{ERROR_GEN_FAILURE});
    }
    EXPECT_EQ(asked->size(), 2U);
    EXPECT_FALSE(p.port.Connected());
}

// A driver that always refuses ClearCommError: the reply, and the answer to each frame, still
// arrive whole, each write waits out its line time, and the trace is told once.
TEST(Win32Drivers, APortWithoutClearCommErrorWorksAndTheTraceIsToldOnce) {
    Win32Backend::Seams seams;
    seams.clearCommError = [](DWORD) { return DWORD{ERROR_INVALID_PARAMETER}; };
    SeamedPort p(seams);
    std::vector<std::string> notes;
    p.port.OnTraceNote = [&notes](const std::string& note) { notes.push_back(note); };
    PortCommand(p.port, "COM6", "INIT");
    ASSERT_TRUE(p.ReceiveAtLeast(kContractReply.size()));
    const std::array<std::uint8_t, 5> frame{0x82, 0x00, 0x55, 0xD2, 0xA9};
    for (std::size_t i = 1; i <= 3; ++i) {
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(p.port.Write(frame.data(), 5), 5);
        // Five characters of ten bits at 9600 baud are on the line 5.2 ms after the write ended.
        EXPECT_GE(std::chrono::steady_clock::now() - began, 5ms);
        EXPECT_TRUE(p.ReceiveAtLeast(kContractReply.size() + i * kContractAnswer.size()));
    }
    // The reply, then the three answers, and nothing else.
    ASSERT_EQ(p.received.size(), kContractReply.size() + 3 * kContractAnswer.size());
    EXPECT_TRUE(std::equal(kContractReply.begin(), kContractReply.end(), p.received.begin()));
    for (std::size_t i = 0; i < 3; ++i) {
        const auto answer =
            p.received.begin() +
            static_cast<std::ptrdiff_t>(kContractReply.size() + i * kContractAnswer.size());
        EXPECT_TRUE(std::equal(kContractAnswer.begin(), kContractAnswer.end(), answer));
    }
    EXPECT_NO_THROW(PortCommand(p.port, "COM6", "DONE"));
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_THAT(notes[0], testing::HasSubstr("COM6: драйвер отклоняет ClearCommError"));
    std::this_thread::sleep_for(300ms);
}

// A port whose driver holds CreateFile up (a Bluetooth port looking for its device): bounded, the
// open gives up in time and says so; the next open of it takes the device that call opens. And
// one that fails after the wait fails with the driver's code, the owner kept busy meanwhile.
TEST(Win32Drivers, AnOpenTheDriverHoldsUpIsBoundedAndItsLateDeviceIsTheNextOpens) {
    Win32Backend::Seams seams;
    seams.createFile = [](DWORD) {
        std::this_thread::sleep_for(1500ms);
        return DWORD{ERROR_SUCCESS};
    };
    SeamedPort p(seams);
    p.port.OpenTimeout = 300ms;
    try {
        PortCommand(p.port, "COM6", "INIT");
        ADD_FAILURE() << "the open did not give up";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Порт не открылся за 0,3 с");
        EXPECT_EQ(e.ErrorKind(), PortErrorKind::OpenTimedOut);
    }
    EXPECT_FALSE(p.port.Connected());
    p.port.OpenTimeout.reset();
    PortCommand(p.port, "COM6", "INIT");
    EXPECT_TRUE(p.ReceiveAtLeast(kContractReply.size()));
    PortCommand(p.port, "COM6", "DONE");
    std::this_thread::sleep_for(300ms);

    Win32Backend::Seams refusing;
    refusing.createFile = [](DWORD) {
        std::this_thread::sleep_for(1000ms);
        return DWORD{ERROR_SEM_TIMEOUT};
    };
    SeamedPort q(refusing);
    int whileSlow = 0;
    q.port.OnOpenWait = [&whileSlow] { ++whileSlow; };
    try {
        PortCommand(q.port, "COM5", "INIT");
        ADD_FAILURE() << "the open raised nothing";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Ошибка функции SetupComm");
        EXPECT_EQ(static_cast<DWORD>(e.OsError()), DWORD{ERROR_SEM_TIMEOUT});
    }
    EXPECT_GE(whileSlow, 1);
}

}  // namespace
}  // namespace lirandol::test
