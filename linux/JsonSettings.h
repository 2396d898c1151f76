#pragma once

// The user defaults in a small JSON file, so that a value of the wrong type stays a value of
// that type. Every change is written at once, atomically: with a scheduler, in its background
// and in order (a write that a later change overtook is skipped), the last one by the destructor
// at the latest.

#include "port/Settings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace vantory {

class Scheduler;

class JsonSettings final : public Settings {
public:
    // Reads the file if it is there; a file that does not parse is set aside, not overwritten,
    // and one that is there but cannot be read is left alone: nothing is saved this session.
    explicit JsonSettings(std::filesystem::path file, Scheduler* writer = nullptr);
    ~JsonSettings() override;
    JsonSettings(const JsonSettings&) = delete;
    JsonSettings& operator=(const JsonSettings&) = delete;
    // "Vantory/settings.json" under $XDG_CONFIG_HOME (else ~/.config).
    static std::filesystem::path defaultFile();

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

    // What the background writes share with this object, which they may outlive.
    struct Writes {
        explicit Writes(std::filesystem::path f) : file(std::move(f)) {}
        void writeLatest();
        const std::filesystem::path file;
        std::mutex writing; // one write at a time, in order
        std::mutex state;   // the fields below
        std::string latest;
        std::uint64_t made = 0;
        std::uint64_t written = 0;
    };

    std::filesystem::path file_;
    Scheduler* writer_ = nullptr;
    std::shared_ptr<Writes> writes_;
    nlohmann::json values_ = nlohmann::json::object();
    bool keepFileAsItIs_ = false;
};

} // namespace vantory
