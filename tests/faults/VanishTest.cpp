// SPDX-License-Identifier: GPL-3.0-or-later
// An acceptor pulled out in the middle of an action: during a run, at chosen frames and at random
// ones, and while a search holds its port. The action ends within 2 s with the link's message,
// the window is ready again, nothing is left open, and the next search finds a fresh acceptor.
#include <random>
#include <set>

#include "tests/faults/RealTimeOperations.h"

namespace lirandol::test {
namespace {

struct VanishCase {
    const char* name;
    std::size_t frame;
};

void PrintTo(const VanishCase& c, std::ostream* out) {
    *out << "frame " << c.frame;
}

std::size_t RandomFrame() {
    static std::mt19937 random{std::random_device{}()};
    return std::uniform_int_distribution<std::size_t>(2, 185)(random);
}

// Names by place, not by number, so that the list of tests is the same in every process.
std::string NameOf(const ::testing::TestParamInfo<VanishCase>& param) {
    return param.param.name;
}

class VanishDuringRun : public RealTimeOperations,
                        public ::testing::WithParamInterface<VanishCase> {
  protected:
    std::size_t Frame() {
        const std::size_t frame = GetParam().frame;
        RecordProperty("frame", static_cast<int>(frame));
        std::printf("vanishing at frame %zu\n", frame);
        return frame;
    }

    enum class Step { Write, Read };

    // The run on an acceptor that is pulled out just before the run's write or read number
    // `frame`; checks what every fault must leave and returns the error that ended the run.
    std::string RunPulledOutAt(VirtualAcceptor& acceptor, Step step, std::size_t frame) {
        std::optional<SteadyClock::time_point> fault;
        InterposedBackend::Hooks hooks;
        (step == Step::Write ? hooks.beforeWrite : hooks.beforeRead) = [&, frame](std::size_t n) {
            if (n == frame) {
                acceptor.Vanish();
                fault = SteadyClock::now();
            }
        };
        MakePort(std::move(hooks));
        const ProcessResources beforeRun = CurrentResources();
        const Ending ending = Run(acceptor.PortName());
        EXPECT_TRUE(fault);
        EXPECT_TRUE(ending.error);
        if (!fault || !ending.error) {
            port.reset();
            return {};
        }
        PrintEnding(ending, *fault);
        EXPECT_LE(ending.at - *fault, kFaultBound);
        ExpectRunErrorPathLeftItReady(acceptor.DevicePath(), beforeRun);
        ExpectNextSearchFinds();
        port.reset();  // its hook refers to this call's locals
        return *ending.error;
    }
};

// Pulled out just before frame N is written: that write fails, frames 0 .. N - 1 have arrived.
TEST_P(VanishDuringRun, JustBeforeTheFrameIsWritten) {
    const std::size_t frame = Frame();
    VirtualAcceptor acceptor;
    EXPECT_EQ(RunPulledOutAt(acceptor, Step::Write, frame), "Ошибка записи в порт");
    EXPECT_EQ(acceptor.Report().frames.size(), frame);
    EXPECT_EQ(view.positions.size(), frame);
}

INSTANTIATE_TEST_SUITE_P(Frames, VanishDuringRun,
                         ::testing::Values(VanishCase{"first", 0}, VanishCase{"second", 1},
                                           VanishCase{"frame_85", 85}, VanishCase{"frame_86", 86},
                                           VanishCase{"last", 186},
                                           VanishCase{"random_a", RandomFrame()},
                                           VanishCase{"random_b", RandomFrame()},
                                           VanishCase{"random_c", RandomFrame()}),
                         NameOf);

using VanishWhileWaitingForTheAnswer = VanishDuringRun;

// Pulled out after frame N went out, while the run waits for its answer: the read fails.
TEST_P(VanishWhileWaitingForTheAnswer, TheReadFails) {
    const std::size_t frame = Frame();
    VirtualAcceptor acceptor;
    EXPECT_EQ(RunPulledOutAt(acceptor, Step::Read, frame), "Ошибка чтения из порта");
    EXPECT_EQ(acceptor.Report().frames.size(), frame + 1);
    EXPECT_EQ(view.positions.size(), frame);
}

INSTANTIATE_TEST_SUITE_P(Frames, VanishWhileWaitingForTheAnswer,
                         ::testing::Values(VanishCase{"first", 0}, VanishCase{"frame_86", 86},
                                           VanishCase{"last", 186},
                                           VanishCase{"random", RandomFrame()}),
                         NameOf);

using VanishOnItsOwn = VanishDuringRun;

// The acceptor goes by itself the moment its Nth frame has come in (frame 0: it is gone before
// the run opens the port), at whatever step the run then is.
TEST_P(VanishOnItsOwn, TheRunEndsWithTheLinksMessage) {
    const std::size_t frame = Frame();
    VirtualAcceptor acceptor;
    MakePort();
    const ProcessResources beforeRun = CurrentResources();
    std::optional<SteadyClock::time_point> fault;
    std::thread watcher([&] {
        if (acceptor.WaitFor(Vanished, 30s)) {
            fault = SteadyClock::now();
        }
    });
    acceptor.VanishAfterFrames(frame);

    const Ending ending = Run(acceptor.PortName());
    watcher.join();
    ASSERT_TRUE(fault);
    ASSERT_TRUE(ending.error);
    PrintEnding(ending, *fault);
    if (frame == 0) {
        EXPECT_EQ(*ending.error, "Попытка открыть несуществующий COM-порт");
    } else {
        const std::set<std::string> ioErrors{"Ошибка чтения из порта", "Ошибка записи в порт"};
        EXPECT_TRUE(ioErrors.contains(*ending.error)) << *ending.error;
    }
    EXPECT_LE(ending.at - *fault, kFaultBound);
    EXPECT_EQ(acceptor.Report().frames.size(), frame);
    ExpectRunErrorPathLeftItReady(acceptor.DevicePath(), beforeRun);
    ExpectNextSearchFinds();
}

INSTANTIATE_TEST_SUITE_P(Frames, VanishOnItsOwn,
                         ::testing::Values(VanishCase{"first", 0}, VanishCase{"second", 1},
                                           VanishCase{"last", 186},
                                           VanishCase{"random", RandomFrame()}),
                         NameOf);

using VanishDuringSearch = RealTimeOperations;

// Pulled out 300 ms into its second of probing, silent or after its reply: the search goes on
// with its wait and closes the port without an error; nothing is found on a port that went.
TEST_F(VanishDuringSearch, ThePortIsClosedAndTheSearchEndsWithinTheBound) {
    for (const bool replies : {false, true}) {
        SCOPED_TRACE(replies ? "after its reply" : "silent");
        VirtualAcceptor acceptor;
        acceptor.StaySilent(!replies);
        MakePort();
        std::optional<SteadyClock::time_point> fault;
        std::thread puller([&] {
            if (acceptor.WaitFor(PortOpen, 3s)) {
                std::this_thread::sleep_for(300ms);
                acceptor.Vanish();
                fault = SteadyClock::now();
            }
        });

        const SteadyClock::time_point ended = Search({acceptor.PortName()});
        puller.join();
        ASSERT_TRUE(fault);
        std::printf("search ended %lld ms after the fault: %s\n", Milliseconds(ended - *fault),
                    view.label.c_str());
        EXPECT_LE(ended - *fault, kFaultBound);
        EXPECT_FALSE(port->Connected());
        EXPECT_EQ(DescriptorsOpenOn(acceptor.DevicePath()), 0U);
        EXPECT_TRUE(view.findEnabled);
        EXPECT_EQ(view.progEnabled, state.PortFound);
        EXPECT_EQ(view.label, state.PortFound ? acceptor.PortName() + "...Ok" : "Не найден");
        ExpectNextSearchFinds();
        port.reset();
    }
}

}  // namespace
}  // namespace lirandol::test
