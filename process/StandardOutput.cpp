// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <system_error>

#include "common/SystemErrorText.h"

namespace lirandol {

// Passes every write on to std::cout's own buffer at once (it buffers nothing itself) and keeps
// errno of the first one that failed.
class StandardOutputCheck::Watch final : public std::streambuf {
  public:
    explicit Watch(std::streambuf* inner) : inner_(inner) {}

    std::streambuf* Inner() const { return inner_; }
    bool Failed() const { return failed_; }
    int Error() const { return error_; }
    // A failure seen outside the stream (stdout's own flush), where none was seen before.
    void Note(int error) { Keep(error); }

  protected:
    // An eof argument asks only for a flush, with no character to write, and is answered as a
    // success. errno is cleared first, so a failure that sets none leaves 0 and gets no reason.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        errno = 0;
        const int_type written = inner_->sputc(traits_type::to_char_type(c));
        if (traits_type::eq_int_type(written, traits_type::eof())) {
            Keep(errno);
        }
        return written;
    }

    // A count written short of the one asked marks the failure. errno is reset first, so a stale
    // value is never taken for its reason.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        errno = 0;
        const std::streamsize written = inner_->sputn(text, count);
        if (written < count) {
            Keep(errno);
        }
        return written;
    }

    // std::cout.flush() arrives here and is passed on to the inner buffer.
    int sync() override {
        errno = 0;
        const int result = inner_->pubsync();
        if (result != 0) {
            Keep(errno);
        }
        return result;
    }

  private:
    // Only the first failure's errno is kept. Later failures never overwrite it.
    void Keep(int error) {
        if (!failed_) {
            failed_ = true;
            error_ = error;
        }
    }

    std::streambuf* inner_;
    bool failed_ = false;
    int error_ = 0;
};

// The watch wraps std::cout's current buffer before taking its place, so every write passes
// through the watch on to the original buffer.
StandardOutputCheck::StandardOutputCheck() : watch_(std::make_unique<Watch>(std::cout.rdbuf())) {
    std::cout.rdbuf(watch_.get());
}

StandardOutputCheck::~StandardOutputCheck() {
    // The original buffer is put back before watch_ is freed, so std::cout never points at a
    // destroyed streambuf.
    std::cout.rdbuf(watch_->Inner());
}

std::optional<std::string> StandardOutputCheck::Failure() {
    // std::cout is flushed first, through the watch. fflush then writes out what the C stream
    // still holds, and its errno is noted only if no failure was kept before.
    std::cout.flush();
    errno = 0;
    if (std::fflush(stdout) != 0) {
        watch_->Note(errno);
    }
    // Any one of three marks is a failure: the watch's, the stream's own state, or stdout's error
    // indicator.
    if (!watch_->Failed() && !std::cout.fail() && std::ferror(stdout) == 0) {
        return std::nullopt;
    }
    std::string text = "не удалось записать на стандартный вывод";
    // An errno of 0 means no reason is known, and the words go without one.
    if (watch_->Error() != 0) {
        text +=
            " (" + SystemErrorText(std::error_code(watch_->Error(), std::generic_category())) + ")";
    }
    return text;
}

}  // namespace lirandol
