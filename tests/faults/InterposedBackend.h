// The platform's own backend with a hook in front of every write and every read: a fault can
// then strike at an exact step of a run (the device is pulled out just before frame N goes out,
// or while the run waits for its answer), while the line itself stays real.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "link/SerialBackend.h"

namespace lirandol::test {

class InterposedBackend final : public SerialBackend {
  public:
    // Called on the owner thread before write or read number `index` (0 for the first of its
    // kind since the backend was made) reaches the line.
    struct Hooks {
        std::function<void(std::size_t index)> beforeWrite;
        std::function<void(std::size_t index)> beforeRead;
    };

    explicit InterposedBackend(Hooks hooks)
        : real_(CreatePlatformBackend()), hooks_(std::move(hooks)) {}

    void OpenDevice(std::string_view portName) override { real_->OpenDevice(portName); }
    void SetBufferSizes(int inSize, int outSize) override {
        real_->SetBufferSizes(inSize, outSize);
    }
    void ApplyLineSettings(const LineSettings& settings) override {
        real_->ApplyLineSettings(settings);
    }
    void ApplyTimeouts(const SystemTimeouts& timeouts) override { real_->ApplyTimeouts(timeouts); }
    void SetDtr(bool on) override { real_->SetDtr(on); }
    void SetRts(bool on) override { real_->SetRts(on); }
    void ClearBuffers(bool input, bool output) override { real_->ClearBuffers(input, output); }
    int DrainOutput() noexcept override { return real_->DrainOutput(); }
    void AbortPendingIo() override { real_->AbortPendingIo(); }
    std::size_t Write(std::span<const std::uint8_t> bytes) override {
        if (hooks_.beforeWrite) {
            hooks_.beforeWrite(writes_);
        }
        ++writes_;
        return real_->Write(bytes);
    }
    std::size_t Read(std::span<std::uint8_t> into) override {
        if (hooks_.beforeRead) {
            hooks_.beforeRead(reads_);
        }
        ++reads_;
        return real_->Read(into);
    }
    std::size_t InputCount() override { return real_->InputCount(); }
    LineEvents WaitEvents(LineEvents mask) override { return real_->WaitEvents(mask); }
    void CancelWait() override { real_->CancelWait(); }
    void CloseDevice() noexcept override { real_->CloseDevice(); }

  private:
    std::unique_ptr<SerialBackend> real_;
    Hooks hooks_;
    std::size_t writes_ = 0;  // owner thread only
    std::size_t reads_ = 0;
};

}  // namespace lirandol::test
