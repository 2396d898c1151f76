/*
 * Turns raw property bytes into UTF-8 strings, cutting at NUL bytes before converting, so that a
 * list is decoded item by item.
 */
#include "linux/TextProperty.h"

#include "core/Text.h"

namespace vantory::x11 {

namespace {

std::string latin1ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Two bytes cover the rest of Latin-1: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

std::string decodeTextProperty(std::string_view bytes, TextEncoding encoding) {
    const auto end = bytes.find('\0');
    const std::string_view text = bytes.substr(0, end);
    return encoding == TextEncoding::latin1 ? latin1ToUtf8(text) : text::repairUtf8(text);
}

std::vector<std::string> splitTextList(std::string_view bytes, TextEncoding encoding) {
    std::vector<std::string> items;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        // Empty items between two NULs are kept, so later items hold their positions.
        items.push_back(decodeTextProperty(bytes.substr(0, end), encoding));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return items;
}

} // namespace vantory::x11
