#include "core/Color.h"

#include "core/Text.h"

#include <cstdint>
#include <string>
#include <utf8proc.h>

namespace vantory {

namespace {

bool isLetterOrDigit(utf8proc_int32_t cp) {
    switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

// Without the characters at both ends that are neither letters nor digits; invalid bytes count
// as such characters.
std::string_view trimToLettersAndDigits(std::string_view s) {
    std::size_t begin = s.size(), end = 0;
    for (std::size_t i = 0; i < s.size();) {
        utf8proc_int32_t cp = -1;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                  static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
        std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 1;
        if (n > 0 && isLetterOrDigit(cp)) {
            if (begin == s.size()) begin = i;
            end = i + len;
        }
        i += len;
    }
    return begin < end ? s.substr(begin, end - begin) : std::string_view{};
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An optional 0x or 0X, then hexadecimal digits up to the first that is not one; 0 when none.
std::uint64_t scanHex(std::string_view s) {
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    std::uint64_t value = 0;
    for (char c : s) {
        int d = hexDigit(c);
        if (d < 0) break;
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return value;
}

} // namespace

Rgba colorFromHex(std::string_view input) {
    auto trimmed = trimToLettersAndDigits(input);
    if (text::graphemeCount(trimmed) != 6) return hexFallbackColor;
    // Six characters hold at most six hexadecimal digits, so the value fits 24 bits.
    auto value = scanHex(trimmed);
    return {static_cast<double>((value >> 16) & 0xFF) / 255.0,
            static_cast<double>((value >> 8) & 0xFF) / 255.0,
            static_cast<double>(value & 0xFF) / 255.0, 1};
}

} // namespace vantory
