// SPDX-License-Identifier: GPL-3.0-or-later
// A backend that hands every call on to `target_`: a pointer (or shared pointer) to anything with
// the backend's calls, a real backend or a scripted line. A test double derives from it and
// overrides only the calls it watches.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "link/SerialBackend.h"

namespace lirandol::test {

// Target is used only through ->, so a raw pointer leaves ownership with the test, which must keep
// the target alive, while a shared pointer shares it.
template <typename Target>
class ForwardingBackend : public SerialBackend {
  public:
    explicit ForwardingBackend(Target target) : target_(std::move(target)) {}

    // OpenDevice, like every call without a requires check, must exist on Target or the class does
    // not compile.
    void OpenDevice(std::string_view portName) override { target_->OpenDevice(portName); }
    void JoinBusyCheckRound(std::shared_ptr<BusyCheckRound> round) override {
        // The requires check drops the call at compile time when Target lacks it, so such a target
        // still works and the call does nothing; `round` is not evaluated by the check and is
        // moved only in the call itself.
        if constexpr (requires { target_->JoinBusyCheckRound(round); }) {
            target_->JoinBusyCheckRound(std::move(round));
        }
    }
    void SetNoteSink(NoteSink sink) override {
        if constexpr (requires { target_->SetNoteSink(sink); }) {
            target_->SetNoteSink(std::move(sink));
        }
    }
    void SetOpenWait(OpenWait wait) override {
        if constexpr (requires { target_->SetOpenWait(wait); }) {
            target_->SetOpenWait(std::move(wait));
        }
    }
    void SetBufferSizes(int inSize, int outSize) override {
        target_->SetBufferSizes(inSize, outSize);
    }
    void ApplyLineSettings(const LineSettings& settings) override {
        target_->ApplyLineSettings(settings);
    }
    void ApplyTimeouts(const SystemTimeouts& timeouts) override {
        target_->ApplyTimeouts(timeouts);
    }
    void SetDtr(bool on) override { target_->SetDtr(on); }
    void SetRts(bool on) override { target_->SetRts(on); }
    void ClearBuffers(bool input, bool output) override { target_->ClearBuffers(input, output); }
    // Declared noexcept, as CloseDevice is, so an exception from the target here ends the program.
    int DrainOutput() noexcept override { return target_->DrainOutput(); }
    void AbortPendingIo() override { target_->AbortPendingIo(); }
    std::size_t Write(std::span<const std::uint8_t> bytes) override {
        return target_->Write(bytes);
    }
    std::optional<std::chrono::steady_clock::time_point> LastWriteOnTheLine() const override {
        // A target without this call reports no time.
        if constexpr (requires { target_->LastWriteOnTheLine(); }) {
            return target_->LastWriteOnTheLine();
        } else {
            return std::nullopt;
        }
    }
    std::size_t Read(std::span<std::uint8_t> into) override { return target_->Read(into); }
    std::size_t InputCount() override { return target_->InputCount(); }
    void WatchEvents(LineEvents mask) override { target_->WatchEvents(mask); }
    LineEvents WaitEvents(LineEvents mask) override { return target_->WaitEvents(mask); }
    void CancelWait() override { target_->CancelWait(); }
    void CloseDevice() noexcept override { target_->CloseDevice(); }

  private:
    // The only member; every forwarded call goes through it.
    Target target_;
};

}  // namespace lirandol::test
