#pragma once

// Random (version 4) identifiers. The canonical text is 36 characters, upper-case hex grouped
// 8-4-4-4-12; parsing accepts either case and nothing else.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantory {

class Uuid {
public:
    Uuid() = default; // the nil identifier
    explicit Uuid(std::array<std::uint8_t, 16> bytes) : bytes_(bytes) {}

    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);

    std::string toString() const;
    // The first eight hex digits in lower case, as generated file names carry them.
    std::string shortLowerHex() const;
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace vantory

template <> struct std::hash<vantory::Uuid> {
    std::size_t operator()(const vantory::Uuid& u) const noexcept {
        std::size_t h = 0;
        for (auto b : u.bytes()) h = h * 131 + b;
        return h;
    }
};
