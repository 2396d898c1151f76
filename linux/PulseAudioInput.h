#pragma once

// The microphone's mute switch through the PulseAudio client library, which PipeWire's pulse
// server answers too. Each call opens its own short connection (the server may restart between
// two calls) and gives up after a timeout; call it off the main thread.

#include "port/AudioInput.h"

#include <chrono>

namespace vantory {

class PulseAudioInput final : public AudioInput {
public:
    explicit PulseAudioInput(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000))
        : timeout_(timeout) {}

    // A monitor of an output is not a microphone: a default source that is one counts as none.
    std::optional<std::string> defaultInputDevice() override;
    std::optional<bool> isMuted(const std::string& device) override;
    bool setMuted(const std::string& device, bool muted) override;

private:
    std::chrono::milliseconds timeout_;
};

} // namespace vantory
