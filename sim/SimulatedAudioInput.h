#pragma once

// The sound server in memory: named input devices, each with or without a mute control, one of
// them the default, and failure switches for reads and writes. Every call is logged.

#include "port/AudioInput.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

struct SimAudioDevice {
    bool hasMuteControl = true;
    bool muted = false;
    // Reads of the mute state fail.
    bool readFails = false;
    // Writes answer success but change nothing (a server that ignores the request).
    bool ignoresWrites = false;
};

class SimulatedAudioInput final : public AudioInput {
public:
    void addDevice(std::string name, SimAudioDevice device = {});
    void removeDevice(const std::string& name);
    // The default input device; none: there is none.
    void setDefaultDevice(std::optional<std::string> name) { default_ = std::move(name); }
    // nullptr when there is no such device.
    SimAudioDevice* device(const std::string& name);
    // "setMuted mic 1" per write.
    const std::vector<std::string>& writes() const { return writes_; }

    std::optional<std::string> defaultInputDevice() override;
    std::optional<bool> isMuted(const std::string& device) override;
    bool setMuted(const std::string& device, bool muted) override;

private:
    std::map<std::string, SimAudioDevice, std::less<>> devices_;
    std::optional<std::string> default_;
    std::vector<std::string> writes_;
};

} // namespace vantory
