// SPDX-License-Identifier: GPL-3.0-or-later
// The words of a probe's or a run's outcome, written once for what records it (the journal's
// result column, --json's "error") and what shows it (the lines, the table, station mode).
#pragma once

#include <cstddef>
#include <string>
#include <system_error>

#include "batch/Batch.h"

namespace lirandol::cli {

// The failure as the command line tells it, with its full stop and the system's reason:
// DescribeError's text of the error, "Не удалось запустить поток для порта. (…)" for a worker
// that could not be started. Empty for no failure.
std::string FailureText(const PortFailure& failure);

// The error of a port whose worker the system would not start (a process or user limit on
// threads): "Не удалось запустить поток для порта. (…)", with the reason in Russian.
std::string ThreadNotStartedText(const std::system_error& error);

// How much of the image an interrupted run wrote: "записано 85 из 187 кадров".
std::string FramesWrittenText(std::size_t framesWritten);

// An interrupted run's result: "Прошивка прервана: записано 85 из 187 кадров".
std::string InterruptedText(std::size_t framesWritten);

// The journal's result for a run under way when a second signal ended the tool at once, the port
// not closed: "Прошивка прервана повторным сигналом: записано 85 из 187 кадров".
std::string EndedAtOnceText(std::size_t framesWritten);

// A run's result as the journal and station mode tell it: the failure's text, how far an
// interrupted run got, nothing for one programmed.
std::string RunResultText(const RunOutcome& outcome);

}  // namespace lirandol::cli
