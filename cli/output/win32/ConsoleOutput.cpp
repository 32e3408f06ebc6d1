// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/win32/ConsoleOutput.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/output/ConsoleText.h"

namespace lirandol::cli {

namespace {

// The console API takes at most this many characters in one call on every Windows (its buffer is
// a shared heap of 64 KB on the old ones).
constexpr std::size_t kLargestWrite = 8192;
// Written out without waiting for a flush once this much is held.
constexpr std::size_t kLargestHeld = 4096;

// A stream buffer that hands what is written to one console screen buffer.
class ConsoleBuffer final : public std::streambuf {
  public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const std::lock_guard lock(mutex_);
            held_.push_back(traits_type::to_char_type(c));
            if (held_.size() >= kLargestHeld) {
                WriteOut();
            }
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::lock_guard lock(mutex_);
        held_.append(text, static_cast<std::size_t>(count));
        if (held_.size() >= kLargestHeld) {
            WriteOut();
        }
        return count;
    }

    int sync() override {
        const std::lock_guard lock(mutex_);
        WriteOut();
        return 0;
    }

  private:
    void WriteOut() {
        for (const ConsoleAction& action : TakeConsoleActions(held_)) {
            switch (action.kind) {
                case ConsoleAction::Kind::Text:
                    WriteText(action.text);
                    break;
                case ConsoleAction::Kind::EraseLine:
                    EraseLine(action.count);
                    break;
                case ConsoleAction::Kind::CursorUp:
                    CursorUp(action.count);
                    break;
            }
        }
    }

    void WriteText(const std::u16string& text) {
        for (std::size_t start = 0; start < text.size(); start += kLargestWrite) {
            const std::size_t length = std::min(kLargestWrite, text.size() - start);
            DWORD written = 0;
            // A console that went away takes nothing more: the output ends, the tool goes on.
            WriteConsoleW(console_, reinterpret_cast<const wchar_t*>(text.data() + start),
                          static_cast<DWORD>(length), &written, nullptr);
        }
    }

    // Blanks in the present colours over the part of the cursor's line, which stays where it is.
    void EraseLine(int mode) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(console_, &info)) {
            return;
        }
        const COORD cursor = info.dwCursorPosition;
        COORD from{0, cursor.Y};
        DWORD length = static_cast<DWORD>(info.dwSize.X);
        if (mode == 0) {
            from.X = cursor.X;
            length = static_cast<DWORD>(info.dwSize.X - cursor.X);
        } else if (mode == 1) {
            length = static_cast<DWORD>(cursor.X + 1);
        }
        DWORD done = 0;
        FillConsoleOutputCharacterW(console_, L' ', length, from, &done);
        FillConsoleOutputAttribute(console_, info.wAttributes, length, from, &done);
    }

    void CursorUp(int lines) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(console_, &info)) {
            return;
        }
        COORD to = info.dwCursorPosition;
        to.Y = static_cast<SHORT>(std::max(0, to.Y - lines));
        SetConsoleCursorPosition(console_, to);
    }

    HANDLE console_;
    std::mutex mutex_;
    std::string held_;  // written and not yet out, or waiting for the rest of a character
};

}  // namespace

bool IsConsole(void* handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(static_cast<HANDLE>(handle), &mode) != FALSE;
}

struct ConsoleOutput::Sinks {
    struct Redirected {
        std::ostream& stream;
        std::streambuf* before;
    };
    std::unique_ptr<ConsoleBuffer> output;
    std::unique_ptr<ConsoleBuffer> error;
    std::vector<Redirected> redirected;

    void Redirect(std::ostream& stream, ConsoleBuffer& buffer) {
        stream.flush();
        redirected.push_back({stream, stream.rdbuf(&buffer)});
    }
};

ConsoleOutput::ConsoleOutput() : sinks_(std::make_unique<Sinks>()) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(output)) {
        sinks_->output = std::make_unique<ConsoleBuffer>(output);
        sinks_->Redirect(std::cout, *sinks_->output);
    }
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(error)) {
        sinks_->error = std::make_unique<ConsoleBuffer>(error);
        sinks_->Redirect(std::cerr, *sinks_->error);
        sinks_->Redirect(std::clog, *sinks_->error);
    }
}

ConsoleOutput::~ConsoleOutput() {
    for (auto it = sinks_->redirected.rbegin(); it != sinks_->redirected.rend(); ++it) {
        it->stream.flush();
        it->stream.rdbuf(it->before);
    }
}

}  // namespace lirandol::cli
