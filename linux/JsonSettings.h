#pragma once

// The user defaults in a small JSON file, so that a value of the wrong type stays a value of
// that type. Instances of the program on other displays share the file: a write changes only the
// keys this instance changed, over what the file holds when it is written, under the folder's
// write lock, so the other instance's changes survive. Writes are atomic: at once, or in the
// background once a scheduler is given (a write syncs to the disk, which can take long while
// other files are written). A write that fails keeps its changes and is tried again: at the next
// change, after a pause, and at the end.

#include "port/LatestWriter.h"
#include "port/RetryTimer.h"
#include "port/Settings.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantory {

class JsonSettings final : public Settings {
public:
    // Reads the file if it is there; a file that does not parse is set aside, not overwritten,
    // and one that is there but cannot be read is left alone: changes wait until it can be read.
    explicit JsonSettings(std::filesystem::path file);
    ~JsonSettings() override;
    // "Vantory/settings.json" under $XDG_CONFIG_HOME (else ~/.config).
    static std::filesystem::path defaultFile();

    // From now on changes are written on the scheduler's background queue, in order, the latest
    // always last; a failed write is tried again after a pause.
    void writeInBackground(Scheduler& scheduler);
    // Writes what is still waiting, a failed write's changes too, on the calling thread; later
    // changes are written at once. What still cannot be written is said on stderr.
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
    void onWriteFinished(std::function<void(const SettingsWriteOutcome&)> listener) override;

    // Keys changed here that the file does not hold yet.
    std::vector<std::string> unsavedKeys() const;

    // One write: the changes made here up to a number, each a value or none for a removal.
    struct Write {
        std::uint64_t upTo = 0;
        std::vector<std::pair<std::string, std::optional<nlohmann::json>>> changes;
    };
    struct Written {
        SettingsWriteOutcome outcome;
        std::uint64_t upTo = 0;
        // What the file holds after the write, when it was written.
        std::optional<nlohmann::json> values;
    };
    // Reads the file, puts the changes over it and replaces it, under the lock; any thread.
    static Written writeMerged(const std::filesystem::path& file, const Write& write);

private:
    struct Change {
        std::optional<nlohmann::json> value; // none: removed
        std::uint64_t number = 0;
    };
    void change(std::string key, std::optional<nlohmann::json> value);
    void save();
    Write pendingWrite() const;
    void finished(const Written& written);

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    std::map<std::string, Change> pending_;
    std::uint64_t changes_ = 0;
    bool ending_ = false;
    std::function<void(const SettingsWriteOutcome&)> listener_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The last change the background wrote; its word reaches the main queue later.
    std::shared_ptr<std::atomic<std::uint64_t>> writtenUpTo_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::unique_ptr<RetryTimer> retry_;
    std::unique_ptr<LatestWriter<Write>> writer_;
};

} // namespace vantory
