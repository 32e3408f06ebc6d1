// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/OutcomeText.h"

#include <exception>
#include <stdexcept>

#include "cli/records/ErrorText.h"
#include "common/SystemErrorText.h"
#include "protocol/CoinDataFrames.h"

namespace lirandol::cli {

std::string FailureText(const PortFailure& failure) {
    // A failure that holds no error gives empty text, so any outcome's failure can be passed in.
    if (!failure) {
        return {};
    }
    try {
        // The stored exception is rethrown to recover its type. WorkerNotStarted is caught first,
        // because as a system_error it would otherwise fall into the std::exception branch. A
        // throw of no standard type is described as a runtime_error with "?".
        std::rethrow_exception(failure.Error());
    } catch (const WorkerNotStarted& e) {
        return ThreadNotStartedText(e);
    } catch (const std::exception& e) {
        return DescribeError(e);
    } catch (...) {
        return DescribeError(std::runtime_error("?"));
    }
}

std::string ThreadNotStartedText(const std::system_error& error) {
    return WithReason("Не удалось запустить поток для порта", SystemErrorText(error.code()));
}

std::string FramesWrittenText(std::size_t framesWritten) {
    return "записано " + std::to_string(framesWritten) + " из " +
           std::to_string(kCoinDataFrameCount) + " кадров";
}

std::string InterruptedText(std::size_t framesWritten) {
    return "Прошивка прервана: " + FramesWrittenText(framesWritten);
}

std::string EndedAtOnceText(std::size_t framesWritten) {
    return "Прошивка прервана повторным сигналом: " + FramesWrittenText(framesWritten);
}

std::string RunResultText(const RunOutcome& outcome) {
    // A stopped run reports how many frames it wrote, for example "записано 85 из 187 кадров",
    // rather than a failure; any other run reports FailureText.
    if (StoppedState(outcome.state)) {
        return InterruptedText(outcome.framesWritten);
    }
    return FailureText(outcome.failure);
}

}  // namespace lirandol::cli
