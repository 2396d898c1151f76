#include "linux/JsonSettings.h"

#include "core/BoundedJson.h"
#include "core/Text.h"
#include "port/AtomicFile.h"
#include "port/FileLock.h"
#include "port/RegularFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantory {

namespace fs = std::filesystem;

namespace {

// Settings are a few hundred bytes; a larger file is not one this program wrote.
constexpr std::size_t kMaximumFileBytes = 4 * 1024 * 1024;

fs::path lockFile(const fs::path& file) {
    return file.parent_path() / ".settings.lock";
}

fs::path setAsideName(const fs::path& file) {
    return fs::path(file).concat(".unreadable");
}

bool missing(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

} // namespace

JsonSettings::JsonSettings(fs::path file) : file_(std::move(file)) {
    // Temporary files of writes that were killed part way, while no instance writes.
    if (const auto lock = FileLock::onFile(lockFile(file_), FileLock::Wait::no); lock.held())
        removeAbandonedTemporaries(file_);
    auto read = readRegularFile(file_, kMaximumFileBytes);
    // There but not readable (permissions, a pipe, too many open files): it may be whole, so
    // it is left alone; writes merge into it once it can be read.
    if (!read) return;
    auto parsed = parseBoundedJson(read.bytes);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    // Keep what could not be read for the user, rather than writing over it with the next set.
    std::error_code ec;
    fs::rename(file_, setAsideName(file_), ec);
}

JsonSettings::~JsonSettings() {
    writer_.reset(); // finishes the writes
    retry_.reset();
    *alive_ = false;
}

fs::path JsonSettings::defaultFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config && *config && fs::path(config).is_absolute()) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home ? home : "/") / ".config";
    }
    return base / "Vantory" / "settings.json";
}

std::optional<SettingValue> JsonSettings::value(std::string_view key) {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::nullopt;
    if (it->is_string()) return SettingValue(it->get<std::string>());
    if (it->is_boolean()) return SettingValue(it->get<bool>());
    if (it->is_number()) return SettingValue(it->get<double>());
    return SettingValue(OtherSettingValue{});
}

void JsonSettings::setString(std::string_view key, std::string_view value) {
    change(std::string(key), nlohmann::json(text::repairUtf8(value)));
}

void JsonSettings::setBool(std::string_view key, bool value) {
    change(std::string(key), nlohmann::json(value));
}

void JsonSettings::setNumber(std::string_view key, double value) {
    // JSON has no NaN or infinity; storing one would write null, a value of another type.
    if (!std::isfinite(value)) return;
    change(std::string(key), nlohmann::json(value));
}

void JsonSettings::remove(std::string_view key) {
    if (values_.erase(std::string(key)) > 0) change(std::string(key), std::nullopt);
}

void JsonSettings::onWriteFinished(std::function<void(const SettingsWriteOutcome&)> listener) {
    listener_ = std::move(listener);
}

void JsonSettings::change(std::string key, std::optional<nlohmann::json> value) {
    if (value) values_[key] = *value;
    pending_[std::move(key)] = {std::move(value), ++changes_};
    save();
}

JsonSettings::Write JsonSettings::pendingWrite() const {
    Write write{changes_, {}};
    write.changes.reserve(pending_.size());
    for (const auto& [key, change] : pending_)
        write.changes.emplace_back(key, change.value);
    return write;
}

std::vector<std::string> JsonSettings::unsavedKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, change] : pending_)
        keys.push_back(key);
    return keys;
}

JsonSettings::Written JsonSettings::writeMerged(const fs::path& file, const Write& write) {
    using Result = SettingsWriteOutcome::Result;
    Written out{{Result::written, file.string(), {}}, write.upTo, std::nullopt};
    std::error_code ec;
    fs::create_directories(followLinks(file).parent_path(), ec);
    // On the background queue, or on the way out.
    const auto lock = FileLock::onFile(lockFile(file), FileLock::Wait::briefly);
    nlohmann::json values = nlohmann::json::object();
    if (auto read = readRegularFile(file, kMaximumFileBytes)) {
        auto parsed = parseBoundedJson(read.bytes);
        if (parsed.is_object()) {
            values = std::move(parsed);
        } else {
            // Damaged since it was read: kept for the user, as at the start.
            fs::rename(file, setAsideName(file), ec);
            if (ec) {
                out.outcome = {Result::failed, file.string(), ec};
                return out;
            }
        }
    } else if (!missing(read.error)) {
        // It may be whole: nothing is written over it until it can be read.
        out.outcome = {Result::unreadable, file.string(), read.error};
        return out;
    }
    for (const auto& [key, value] : write.changes) {
        if (value)
            values[key] = *value;
        else
            values.erase(key);
    }
    if (auto error = writeFileAtomically(file, values.dump(2) + "\n", 0600)) {
        out.outcome = {Result::failed, file.string(), error};
        return out;
    }
    out.values = std::move(values);
    return out;
}

void JsonSettings::writeInBackground(Scheduler& scheduler) {
    retry_ = std::make_unique<RetryTimer>(scheduler, [this] {
        if (!pending_.empty()) save();
    });
    writer_ = std::make_unique<LatestWriter<Write>>(
        scheduler,
        [this, file = file_, alive = alive_,
         writtenUpTo = writtenUpTo_](Write write) -> std::function<void()> {
            auto written = writeMerged(file, write);
            if (written.outcome.result == SettingsWriteOutcome::Result::written)
                writtenUpTo->store(written.upTo);
            return [this, alive, written = std::move(written)] {
                if (*alive) finished(written);
            };
        });
}

void JsonSettings::finishWrites() {
    if (!writer_) {
        ending_ = true;
        return;
    }
    writer_->finish();
    // What the background wrote is done with, though its word may not have come back yet.
    const auto written = writtenUpTo_->load();
    std::erase_if(pending_, [&](const auto& entry) { return entry.second.number <= written; });
    // A write that failed is tried once more; later changes are written at once.
    ending_ = true;
    if (!pending_.empty()) save();
}

void JsonSettings::save() {
    if (writer_)
        writer_->submit(pendingWrite());
    else
        finished(writeMerged(file_, pendingWrite()));
}

void JsonSettings::finished(const Written& written) {
    using Result = SettingsWriteOutcome::Result;
    if (written.outcome.result == Result::written) {
        std::erase_if(pending_,
                      [&](const auto& entry) { return entry.second.number <= written.upTo; });
        // Another instance's changes come in; this instance's own still waiting stay on top.
        if (written.values) {
            auto values = *written.values;
            for (const auto& [key, change] : pending_) {
                if (change.value)
                    values[key] = *change.value;
                else
                    values.erase(key);
            }
            values_ = std::move(values);
        }
        if (retry_) retry_->succeeded();
    } else {
        if (retry_ && !ending_) retry_->failed();
        if (ending_ && !pending_.empty()) {
            std::string keys;
            for (const auto& [key, change] : pending_)
                keys += (keys.empty() ? "" : ", ") + key;
            std::fprintf(stderr,
                         "Pivora: these settings are not saved to %s, which keeps its earlier "
                         "content: %s (%s)\n",
                         file_.c_str(), keys.c_str(), written.outcome.error.message().c_str());
        }
    }
    if (listener_) listener_(written.outcome);
}

} // namespace vantory
