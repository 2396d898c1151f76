#pragma once

// The mute switch of the microphone: the default input device of the sound server. Every call
// may wait for the server, so call them off the main thread.

#include <optional>
#include <string>

namespace vantory {

class AudioInput {
public:
    virtual ~AudioInput() = default;

    // The name of the default input device; none when there is none or no server answers.
    virtual std::optional<std::string> defaultInputDevice() = 0;
    // The device's mute state; none when it has no mute control or cannot be read.
    virtual std::optional<bool> isMuted(const std::string& device) = 0;
    // false when the device is gone, has no mute control or the server refused.
    virtual bool setMuted(const std::string& device, bool muted) = 0;
};

} // namespace vantory
