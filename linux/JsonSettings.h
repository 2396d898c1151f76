#pragma once

// The user defaults in a small JSON file, so that a value of the wrong type stays a value of
// that type. Every change is written atomically: at once, or in the background once a scheduler
// is given (a write syncs to the disk, which can take long while other files are written).

#include "port/LatestWriter.h"
#include "port/Settings.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace vantory {

class JsonSettings final : public Settings {
public:
    // Reads the file if it is there; a file that does not parse is set aside, not overwritten,
    // and one that is there but cannot be read is left alone: nothing is saved this session.
    explicit JsonSettings(std::filesystem::path file);
    // "Vantory/settings.json" under $XDG_CONFIG_HOME (else ~/.config).
    static std::filesystem::path defaultFile();

    // From now on changes are written on the scheduler's background queue, in order, the latest
    // always last.
    void writeInBackground(Scheduler& scheduler);
    // Writes what is still waiting, on the calling thread; later changes are written at once.
    void finishWrites();

    std::optional<SettingValue> value(std::string_view key) override;
    void setString(std::string_view key, std::string_view value) override;
    void setBool(std::string_view key, bool value) override;
    void setNumber(std::string_view key, double value) override;
    void remove(std::string_view key) override;
    // No other program keeps its defaults where this one could read them.
    std::optional<bool> foreignBool(std::string_view, std::string_view) override {
        return std::nullopt;
    }

private:
    void save();

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    bool keepFileAsItIs_ = false;
    std::unique_ptr<LatestWriter<std::string>> writer_;
};

} // namespace vantory
