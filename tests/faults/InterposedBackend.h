// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's own backend with a hook in front of every write and every read: a fault can
// then strike at an exact step of a run (the device is pulled out just before frame N goes out,
// or while the run waits for its answer), while the line itself stays real.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "link/SerialBackend.h"
#include "tests/support/ForwardingBackend.h"

namespace lirandol::test {

class InterposedBackend final : public ForwardingBackend<std::unique_ptr<SerialBackend>> {
  public:
    // Called on the owner thread before write or read number `index` (0 for the first of its
    // kind since the backend was made) reaches the line.
    struct Hooks {
        std::function<void(std::size_t index)> beforeWrite;
        std::function<void(std::size_t index)> beforeRead;
    };

    explicit InterposedBackend(Hooks hooks)
        : ForwardingBackend(CreatePlatformBackend()), hooks_(std::move(hooks)) {}

    std::size_t Write(std::span<const std::uint8_t> bytes) override {
        if (hooks_.beforeWrite) {
            hooks_.beforeWrite(writes_);
        }
        ++writes_;
        return ForwardingBackend::Write(bytes);
    }
    std::size_t Read(std::span<std::uint8_t> into) override {
        if (hooks_.beforeRead) {
            hooks_.beforeRead(reads_);
        }
        ++reads_;
        return ForwardingBackend::Read(into);
    }

  private:
    Hooks hooks_;
    std::size_t writes_ = 0;  // owner thread only
    std::size_t reads_ = 0;
};

}  // namespace lirandol::test
