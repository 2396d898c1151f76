#include "linux/JsonSettings.h"

#include "core/Text.h"
#include "port/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantory {

namespace fs = std::filesystem;

JsonSettings::JsonSettings(fs::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        // There but not readable (permissions, too many open files): it may be whole, so this
        // session writes nothing over it.
        std::error_code ec;
        keepFileAsItIs_ = fs::exists(file_, ec) || ec; // a missing file sets no error
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    // Keep what could not be read for the user, rather than writing over it with the next set.
    std::error_code ec;
    fs::rename(file_, fs::path(file_).concat(".unreadable"), ec);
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
    values_[std::string(key)] = text::repairUtf8(value);
    save();
}

void JsonSettings::setBool(std::string_view key, bool value) {
    values_[std::string(key)] = value;
    save();
}

void JsonSettings::setNumber(std::string_view key, double value) {
    // JSON has no NaN or infinity; storing one would write null, a value of another type.
    if (!std::isfinite(value)) return;
    values_[std::string(key)] = value;
    save();
}

void JsonSettings::remove(std::string_view key) {
    if (values_.erase(std::string(key)) > 0) save();
}

namespace {
void write(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(followLinks(file).parent_path(), ec);
    writeFileAtomically(file, text, 0600);
}
} // namespace

void JsonSettings::writeInBackground(Scheduler& scheduler) {
    writer_ = std::make_unique<LatestWriter<std::string>>(
        scheduler, [file = file_](std::string text) -> std::function<void()> {
            write(file, text);
            return {};
        });
}

void JsonSettings::finishWrites() {
    if (writer_) writer_->finish();
}

void JsonSettings::save() {
    if (keepFileAsItIs_) return;
    std::string text = values_.dump(2) + "\n";
    if (writer_)
        writer_->submit(std::move(text));
    else
        write(file_, text);
}

} // namespace vantory
