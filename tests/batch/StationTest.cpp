// SPDX-License-Identifier: GPL-3.0-or-later
// Station mode's decisions: what is probed and programmed, when, and how often, as ports come,
// go, come back, answer, stay silent or fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/Station.h"
#include "link/EComPort.h"

namespace lirandol {
namespace {

// A failure as a probe or a run hands it on: the error object itself.
const PortFailure kWriteFailed = PortFailure::Of(EComPort(ComError::Write, 5));
// A not-found error with no OS code; handed to ProbeEnded after the port was already pulled, it
// still gives a Failed event, as the gone-for-good test below expects.
const PortFailure kNotFound = PortFailure::Of(EComPort(ComError::NotFound));

using Kind = StationEvent::Kind;
using State = RunOutcome::State;
using Strings = std::vector<std::string>;

// Sets only the fields the Station reads in these tests. Note the argument order, seconds before
// frames: the Programmed event at 687 carries 11.5 and 187 straight from here.
RunOutcome RunThatEnded(const std::string& port, State state, double seconds, std::size_t frames,
                        PortFailure failure = {}) {
    RunOutcome run;
    run.port = port;
    run.state = state;
    run.framesWritten = frames;
    run.failure = std::move(failure);
    run.seconds = seconds;
    return run;
}

// Keeps just the kind of each event, so a test can check their order without their details.
std::vector<Kind> Kinds(const std::vector<StationEvent>& events) {
    std::vector<Kind> kinds;
    for (const StationEvent& event : events) {
        kinds.push_back(event.kind);
    }
    return kinds;
}

// Ports there at Start are all Plugged and handed out at once, so busy is 2. ProbeEnded with an
// answer queues the run itself: Programming follows Probing with no TakeWork between them. Busy
// falls back to 0 once both ports' work has ended.
TEST(Station, ProbesEveryPortThereAtTheStartAndProgramsWhereOneAnswers) {
    Station station(std::nullopt);
    station.Start({"ttyS0", "ttyUSB0"});
    EXPECT_EQ(station.TakeWork(), (Strings{"ttyS0", "ttyUSB0"}));
    EXPECT_EQ(station.Counts().busy, 2);
    station.ProbeEnded({"ttyS0", false, {}});
    station.ProbeEnded({"ttyUSB0", true, {}});
    station.RunEnded(RunThatEnded("ttyUSB0", State::Programmed, 11.5, 187));
    const std::vector<StationEvent> events = station.TakeEvents();
    EXPECT_EQ(Kinds(events),
              (std::vector<Kind>{Kind::Plugged, Kind::Plugged, Kind::Probing, Kind::Probing,
                                 Kind::Silent, Kind::Programming, Kind::Programmed}));
    // Index 4 is ttyS0's Silent. A port there from the start with nothing on it raises no alarm,
    // unlike one just plugged (see the test at 822).
    EXPECT_FALSE(events[4].alarm) << "a built-in port with nothing on it is no failure";
    EXPECT_EQ(events[6], (StationEvent{Kind::Programmed, "ttyUSB0", {}, 11.5, 187, false, true}));
    EXPECT_EQ(station.Counts().programmed, 1);
    EXPECT_EQ(station.Counts().busy, 0);
    // Once programmed, a port gets no more work until it vanishes and comes back, or Enter rearms
    // it.
    EXPECT_TRUE(station.TakeWork().empty()) << "programmed once per appearance";
    EXPECT_FALSE(station.Done()) << "without a count it runs until stopped";
}

TEST(Station, AProgrammedPortIsLeftAloneUntilItVanishesAndComesBack) {
    Station station(std::nullopt);
    station.Start({});
    station.Plugged("ttyUSB0");
    ASSERT_EQ(station.TakeWork(), Strings{"ttyUSB0"});
    station.ProbeEnded({"ttyUSB0", true, {}});
    station.RunEnded(RunThatEnded("ttyUSB0", State::Programmed, 10, 187));
    // A second Plugged while the port is present is ignored. Only Unplugged then Plugged makes a
    // new appearance that earns work.
    station.Plugged("ttyUSB0");  // told again while present: no new appearance
    EXPECT_TRUE(station.TakeWork().empty());
    station.Unplugged("ttyUSB0");
    station.Plugged("ttyUSB0");
    EXPECT_EQ(station.TakeWork(), Strings{"ttyUSB0"});
}

// Rearm hands out ttyS0 (programmed) and ttyS1 (silent) again. It skips ttyS2, whose run has had
// no RunEnded.
TEST(Station, EnterArmsAgainEveryIdlePortButNoBusyOne) {
    Station station(std::nullopt);
    station.Start({"ttyS0", "ttyS1", "ttyS2"});
    ASSERT_EQ(station.TakeWork().size(), 3U);
    station.ProbeEnded({"ttyS0", true, {}});
    station.RunEnded(RunThatEnded("ttyS0", State::Programmed, 10, 187));
    station.ProbeEnded({"ttyS1", false, {}});
    // No RunEnded follows for ttyS2, so it stays busy through the Rearm below.
    station.ProbeEnded({"ttyS2", true, {}});  // still programming
    station.Rearm();
    EXPECT_EQ(station.TakeWork(), (Strings{"ttyS0", "ttyS1"}));
}

TEST(Station, PulledOutMidRunTheRunFailsAndTheComebackIsProgrammedAfterIt) {
    Station station(std::nullopt);
    station.Start({});
    station.Plugged("ttyUSB0");
    ASSERT_EQ(station.TakeWork(), Strings{"ttyUSB0"});
    station.ProbeEnded({"ttyUSB0", true, {}});
    station.Unplugged("ttyUSB0");
    // The comeback gets no work while the old run is still counted as going on. Only RunEnded
    // releases it; then TakeWork returns the port and a new Probing follows the Failed event.
    station.Plugged("ttyUSB0");  // back before the old run noticed
    EXPECT_TRUE(station.TakeWork().empty()) << "never two runs on one port";
    station.RunEnded(RunThatEnded("ttyUSB0", State::Failed, 2.0, 40, kWriteFailed));
    EXPECT_EQ(station.TakeWork(), Strings{"ttyUSB0"});
    const std::vector<StationEvent> events = station.TakeEvents();
    EXPECT_EQ(Kinds(events),
              (std::vector<Kind>{Kind::Plugged, Kind::Probing, Kind::Programming, Kind::Unplugged,
                                 Kind::Plugged, Kind::Failed, Kind::Probing}));
    // The failed run's event keeps the failure object itself, with the run's 2.0 s and 40 frames,
    // and counts.failed becomes 1.
    EXPECT_EQ(events[5],
              (StationEvent{Kind::Failed, "ttyUSB0", kWriteFailed, 2.0, 40, true, true}));
    EXPECT_EQ(station.Counts().failed, 1);
}

// Pulled during its probe, then the probe fails: Failed is told after Unplugged and the port is
// dropped. Rearm finds nothing to arm, and a second Unplugged adds no event.
TEST(Station, APortGoneForGoodIsForgottenOnceItsWorkEnds) {
    Station station(std::nullopt);
    station.Start({"ttyUSB0"});
    ASSERT_EQ(station.TakeWork(), Strings{"ttyUSB0"});
    station.Unplugged("ttyUSB0");
    station.ProbeEnded({"ttyUSB0", false, kNotFound});
    station.Rearm();
    EXPECT_TRUE(station.TakeWork().empty());
    station.Unplugged("ttyUSB0");  // nothing left to tell
    EXPECT_EQ(Kinds(station.TakeEvents()),
              (std::vector<Kind>{Kind::Plugged, Kind::Probing, Kind::Unplugged, Kind::Failed}));
}

// A port gone before its probe could open it is unplugged, no failure, and told once whichever
// comes first: the probe's finding, or the watch seeing it go (or go and come back).
TEST(Station, APortGoneBeforeItsProbeIsUnpluggedNotFailed) {
    using Step = void (*)(Station&);
    // Each case is one order in which the probe's finding and the watch's news can arrive for the
    // same port.
    struct Case {
        const char* name;
        std::vector<Step> steps;  // after its probe has begun
        std::vector<Kind> kinds;  // after Plugged and Probing
        Strings workAfter;
    };
    // ProbeGone is the probe reporting that it could not open the port because it was gone.
    const Step gone = [](Station& s) { s.ProbeGone("ttyUSB0"); };
    const Step pulled = [](Station& s) { s.Unplugged("ttyUSB0"); };
    const Step plugged = [](Station& s) { s.Plugged("ttyUSB0"); };
    // Whichever order the steps come in, exactly one Unplugged is told. Only when the port comes
    // back does it get work again, so workAfter is ttyUSB0 just in the two cases with a plugged
    // step.
    const std::vector<Case> cases = {
        {"the probe first", {gone, pulled}, {Kind::Unplugged}, {}},
        {"the watch first", {pulled, gone}, {Kind::Unplugged}, {}},
        {"gone and back", {pulled, plugged, gone}, {Kind::Unplugged, Kind::Plugged}, {"ttyUSB0"}},
        {"gone, then back", {gone, plugged}, {Kind::Unplugged, Kind::Plugged}, {"ttyUSB0"}},
    };
    for (const Case& c : cases) {
        Station station(std::nullopt);
        station.Start({});
        station.Plugged("ttyUSB0");
        ASSERT_EQ(station.TakeWork(), Strings{"ttyUSB0"});
        // Drains the Plugged and Probing events, so the check below sees only what the steps
        // caused.
        station.TakeEvents();
        for (Step step : c.steps) {
            step(station);
        }
        const std::vector<StationEvent> events = station.TakeEvents();
        EXPECT_EQ(Kinds(events), c.kinds) << c.name;
        for (const StationEvent& event : events) {
            EXPECT_FALSE(event.alarm) << c.name;
        }
        // Neither a failure nor a leftover busy slot remains, whether ProbeGone or Unplugged came
        // first.
        EXPECT_EQ(station.Counts().failed, 0) << c.name;
        EXPECT_EQ(station.Counts().busy, 0) << c.name;
        EXPECT_EQ(station.TakeWork(), c.workAfter) << c.name;
    }
}

// WorkDeferred returns the port without any event and frees its busy slot. The port waits until
// Retry queues it again.
TEST(Station, DeferredWorkIsToldNothingAndRunsAgainOnRetry) {
    Station station(std::nullopt);
    station.Start({"ttyUSB0"});
    ASSERT_EQ(station.TakeWork(), Strings{"ttyUSB0"});
    station.WorkDeferred("ttyUSB0");
    EXPECT_EQ(station.Counts().busy, 0);
    EXPECT_TRUE(station.TakeWork().empty()) << "only once it is retried";
    station.Retry("ttyUSB0");
    EXPECT_EQ(station.TakeWork(), Strings{"ttyUSB0"});
    station.ProbeEnded({"ttyUSB0", true, {}});
    station.RunEnded(RunThatEnded("ttyUSB0", State::Programmed, 10, 187));
    // The two Probing events are the first hand-out and the retry; nothing in the events marks the
    // deferral between them.
    EXPECT_EQ(Kinds(station.TakeEvents()),
              (std::vector<Kind>{Kind::Plugged, Kind::Probing, Kind::Probing, Kind::Programming,
                                 Kind::Programmed}));
    station.Unplugged("ttyUSB0");
    // Retry on a port no longer present queues nothing.
    station.Retry("ttyUSB0");  // gone meanwhile: nothing to retry
    EXPECT_TRUE(station.TakeWork().empty());
}

// An Interrupted run is told with how far it got (0.8 s, 20 frames) and counts as failed, since it
// did not program.
TEST(Station, AnInterruptedRunIsToldWithHowFarItGot) {
    Station station(std::nullopt);
    station.Start({"ttyUSB0"});
    station.TakeWork();
    station.ProbeEnded({"ttyUSB0", true, {}});
    station.RunEnded(RunThatEnded("ttyUSB0", State::Interrupted, 0.8, 20));
    const std::vector<StationEvent> events = station.TakeEvents();
    EXPECT_EQ(events.back(), (StationEvent{Kind::Interrupted, "ttyUSB0", {}, 0.8, 20, true, true}));
    EXPECT_EQ(station.Counts().failed, 1) << "not programmed";
}

// Silence on a port plugged during the watch raises an alarm but is not counted in failed.
TEST(Station, SilenceOnAPortJustPluggedIsAnAlarm) {
    Station station(std::nullopt);
    station.Start({});
    station.Plugged("ttyUSB0");
    station.TakeWork();
    station.ProbeEnded({"ttyUSB0", false, {}});
    const std::vector<StationEvent> events = station.TakeEvents();
    ASSERT_EQ(events.back().kind, Kind::Silent);
    EXPECT_TRUE(events.back().alarm);
    EXPECT_EQ(station.Counts().failed, 0) << "silence is not counted as an error";
}

// A count of 2 caps the work handed out to what is still needed. Of a, b and c only a and b start.
// a's silence frees a slot for c. b programmed makes 1. c's failed run adds nothing. c is
// re-plugged and programmed, making 2, so Done. After that, d gets no work.
TEST(Station, WithACountStartsNoMoreThanItNeedsAndIsDoneWhenReached) {
    Station station(2);
    station.Start({"a", "b", "c"});
    EXPECT_EQ(station.TakeWork(), (Strings{"a", "b"}));
    station.ProbeEnded({"a", false, {}});  // silent: c may take its place
    EXPECT_EQ(station.TakeWork(), Strings{"c"});
    station.ProbeEnded({"b", true, {}});
    station.RunEnded(RunThatEnded("b", State::Programmed, 10, 187));
    station.ProbeEnded({"c", true, {}});
    EXPECT_FALSE(station.Done()) << "c is still being programmed";
    station.RunEnded(
        RunThatEnded("c", State::Failed, 1, 5, kWriteFailed));  // a failure does not count
    EXPECT_FALSE(station.Done());
    station.Unplugged("c");
    station.Plugged("c");
    EXPECT_EQ(station.TakeWork(), Strings{"c"});
    station.ProbeEnded({"c", true, {}});
    station.RunEnded(RunThatEnded("c", State::Programmed, 10, 187));
    EXPECT_TRUE(station.Done());
    station.Plugged("d");
    EXPECT_TRUE(station.TakeWork().empty());
}

// After Stop, no new work is handed out (b gets none), but Done waits until a's probe and run have
// ended.
TEST(Station, StoppedItStartsNothingAndIsDoneWhenTheWorkGoingOnEnds) {
    Station station(std::nullopt);
    station.Start({"a"});
    ASSERT_EQ(station.TakeWork(), Strings{"a"});
    station.Stop();
    station.Plugged("b");
    EXPECT_TRUE(station.TakeWork().empty());
    EXPECT_FALSE(station.Done());
    station.ProbeEnded({"a", true, {}});
    station.RunEnded(RunThatEnded("a", State::Programmed, 10, 187));
    EXPECT_TRUE(station.Done());
}

}  // namespace
}  // namespace lirandol
