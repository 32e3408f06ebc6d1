// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/RunEndingText.h"

#include "cli/output/BatchReport.h"
#include "protocol/CoinDataFrames.h"

namespace lirandol::cli {

namespace {

// "Сообщение. (причина)" or "Сообщение." becomes "Сообщение (причина)" or "Сообщение": the
// sentence goes on after it.
std::string WithoutFullStop(std::string text) {
    // The dot is cut only if ". (" is found and the text ends in ')'. So "Ошибка чтения из порта.
    // (Ошибка ввода-вывода)" loses just that dot. Otherwise only a final dot is removed.
    const std::size_t reason = text.rfind(". (");
    if (reason != std::string::npos && !text.empty() && text.back() == ')') {
        text.erase(reason, 1);
    } else if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string RepliesText(std::size_t replies) {
    return "ответил на " + std::to_string(replies) + " из " + std::to_string(kCoinDataFrameCount) +
           " кадров";
}

std::string NextStepText(const PortFailure& failure) {
    // A failure with no error kind is taken as OpenFailed, which, like any kind not listed, gets
    // the cable advice.
    switch (failure.ErrorKind().value_or(PortErrorKind::OpenFailed)) {
        case PortErrorKind::Busy:
            return "Закройте программу, занявшую порт, и прошейте снова.";
        case PortErrorKind::NoPermission:
            return "Дайте пользователю доступ к порту и прошейте снова.";
        case PortErrorKind::OwnTerminal:
            return "Укажите порт монетоприёмника и прошейте снова.";
        case PortErrorKind::ThreadFailed:
            return "Закройте лишние программы и прошейте снова.";
        default:
            return "Проверьте кабель и прошейте снова.";
    }
}

std::string RunEndingText(const std::string& failureText, const PortFailure& failure,
                          std::size_t framesWritten, std::optional<std::size_t> replies) {
    // The failure text without its full stop, then a colon and the frames written, as in the
    // header's example "...: записано 60 из 187 кадров".
    std::string text = WithoutFullStop(failureText) + ": " + FramesWrittenText(framesWritten);
    if (replies) {
        // The replies part appears only when a count is given; StationEventText never passes one.
        text += ", " + RepliesText(*replies);
    }
    // The sentence is closed here, and the next step follows as a sentence of its own.
    return text + ". " + NextStepText(failure);
}

}  // namespace lirandol::cli
