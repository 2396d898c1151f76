#pragma once

// The user defaults: typed values by key, so that a value of the wrong type can be told from
// an absent one, and read-only Booleans of another program's domain.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace vantory {

// A stored value of a type the program does not read (a list, a date, …).
struct OtherSettingValue {
    friend bool operator==(const OtherSettingValue&, const OtherSettingValue&) = default;
};

using SettingValue = std::variant<std::string, bool, double, OtherSettingValue>;

// What a write of the stored settings came to.
struct SettingsWriteOutcome {
    enum class Result {
        written,
        failed,     // the file could not be written: the changes wait in memory
        unreadable, // the file could not be read to merge into: it is left as it is
    };
    Result result = Result::written;
    std::string file;
    std::error_code error;
};

class Settings {
public:
    virtual ~Settings() = default;

    // nullopt when the key is absent.
    virtual std::optional<SettingValue> value(std::string_view key) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void setBool(std::string_view key, bool value) = 0;
    virtual void setNumber(std::string_view key, double value) = 0;
    virtual void remove(std::string_view key) = 0;

    // A Boolean of another domain; nullopt when the domain cannot be read, the key is absent
    // or the value is not a Boolean.
    virtual std::optional<bool> foreignBool(std::string_view domain, std::string_view key) = 0;

    // Told on the main thread after each write of the settings; settings kept only in memory
    // never fail and never tell.
    virtual void onWriteFinished(std::function<void(const SettingsWriteOutcome&)> listener) {
        (void)listener;
    }
};

} // namespace vantory
