/*
 * Answers mute reads and writes from a map of named devices. The failure switches are read at each
 * call, so a test can flip them through device between two calls.
 */
#include "sim/SimulatedAudioInput.h"

namespace vantory {

void SimulatedAudioInput::addDevice(std::string name, SimAudioDevice device) {
    devices_[std::move(name)] = device;
}

void SimulatedAudioInput::removeDevice(const std::string& name) {
    devices_.erase(name);
}

SimAudioDevice* SimulatedAudioInput::device(const std::string& name) {
    auto it = devices_.find(name);
    return it == devices_.end() ? nullptr : &it->second;
}

std::optional<std::string> SimulatedAudioInput::defaultInputDevice() {
    // The default is only a name: removing its device makes this nullopt, and adding the device
    // again restores it.
    if (default_ && devices_.contains(*default_)) return default_;
    return std::nullopt;
}

std::optional<bool> SimulatedAudioInput::isMuted(const std::string& name) {
    auto* d = device(name);
    if (!d || !d->hasMuteControl || d->readFails) return std::nullopt;
    return d->muted;
}

bool SimulatedAudioInput::setMuted(const std::string& name, bool muted) {
    // Logged before any check, so refused and ignored writes show up too.
    writes_.push_back("setMuted " + name + (muted ? " 1" : " 0"));
    auto* d = device(name);
    if (!d || !d->hasMuteControl) return false;
    if (!d->ignoresWrites) d->muted = muted;
    return true;
}

} // namespace vantory
