#pragma once

// The user defaults: typed values by key, so that a value of the wrong type can be told from
// an absent one, and read-only Booleans of another program's domain.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vantory {

// A stored value of a type the program does not read (a list, a date, …).
struct OtherSettingValue {
    friend bool operator==(const OtherSettingValue&, const OtherSettingValue&) = default;
};

using SettingValue = std::variant<std::string, bool, double, OtherSettingValue>;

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
};

} // namespace vantory
