// SPDX-License-Identifier: GPL-3.0-or-later
// How the command line tells an error that ended a programming run, so that the technician
// knows how far the run got and what to do next: "Ошибка чтения из порта (Ошибка ввода-вывода):
// записано 60 из 187 кадров. Проверьте кабель и прошейте снова.", after the port's name where a
// line names it. The journal and --json keep the error's own text, the frames being a field of
// their own there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "batch/PortFailure.h"

namespace lirandol::cli {

// "ответил на 59 из 187 кадров": after how many frames the acceptor sent any byte back.
std::string RepliesText(std::size_t replies);

// What the technician does next after `failure`: "Проверьте кабель и прошейте снова." for a line
// that failed, the step that removes the cause for a port that could not be had (busy, no
// permission, no thread).
std::string NextStepText(const PortFailure& failure);

// `failureText` (a message with its full stop, then its reason in brackets where it has one)
// reshaped into one sentence with how far the run got, `replies` after it when given, and the
// next step for `failure`.
std::string RunEndingText(const std::string& failureText, const PortFailure& failure,
                          std::size_t framesWritten,
                          std::optional<std::size_t> replies = std::nullopt);

}  // namespace lirandol::cli
