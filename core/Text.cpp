/*
 * Applies the program's Unicode rules to UTF-8 text through utf8proc. The scanning functions walk
 * a string with decodeAt, which reports a length of at least 1 even for a broken byte, so their
 * loops always advance. The normalising and folding functions go through mapped, which repairs the
 * text first because utf8proc_map fails on invalid UTF-8. No state is kept between calls.
 */
#include "core/Text.h"

#include <cstdlib>
#include <utf8proc.h>

namespace vantory::text {

namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Decodes one code point at s[i]; an invalid byte decodes as -1 with length 1.
utf8proc_int32_t decodeAt(std::string_view s, std::size_t i, std::size_t& length) {
    utf8proc_int32_t cp = -1;
    // The remaining size bounds the read, so a sequence cut off at the end of s is an error
    // instead of an overrun. Callers must keep i below s.size().
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    length = n > 0 ? static_cast<std::size_t>(n) : 1;
    return n > 0 ? cp : -1;
}

std::string mapped(std::string_view s, int options) {
    std::string valid = repairUtf8(s);
    utf8proc_uint8_t* out = nullptr;
    auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                          static_cast<utf8proc_ssize_t>(valid.size()), &out,
                          static_cast<utf8proc_option_t>(options));
    // A failed mapping leaves no buffer to free; the caller gets the repaired but otherwise
    // unchanged text.
    if (n < 0) return valid;
    std::string result(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
    std::free(out);
    return result;
}

} // namespace

bool isWhitespaceOrNewline(char32_t c) {
    // These are control characters by Unicode category, so the separator test below would miss
    // them.
    if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL ||
           cat == UTF8PROC_CATEGORY_ZP;
}

std::string trimmed(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        std::size_t len;
        auto cp = decodeAt(s, begin, len);
        if (cp < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(cp))) break;
        begin += len;
    }
    // Walk forward to find the last code point that is not white space.
    std::size_t lastEnd = begin;
    // UTF-8 is decoded forwards, so the tail is found by remembering the end of the last non-white
    // code point. For "  a b " begin is 2 and lastEnd moves to 3, then 5, which keeps "a b".
    // All-white text leaves lastEnd at begin and gives an empty string; invalid bytes count as
    // text and stay.
    for (std::size_t i = begin; i < end;) {
        std::size_t len;
        auto cp = decodeAt(s, i, len);
        i += len;
        if (cp < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(cp))) lastEnd = i;
    }
    return std::string(s.substr(begin, lastEnd - begin));
}

bool isBlank(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len;
        auto cp = decodeAt(s, i, len);
        if (cp < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(cp))) return false;
        i += len;
    }
    return true;
}

namespace {
// Calls f(byteOffset) at the start of every grapheme cluster; stops when f returns false.
template <typename F> void forEachClusterStart(std::string_view s, F&& f) {
    utf8proc_int32_t prev = -1;
    // Carries context across calls, which emoji joiner sequences and flag pairs need; it must see
    // each adjacent pair in order.
    utf8proc_int32_t state = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len;
        auto cp = decodeAt(s, i, len);
        // Keeps prev non-negative after the first step, since a negative prev means the start of
        // the text.
        if (cp < 0) cp = 0xFFFD;
        bool breakHere = prev < 0 || utf8proc_grapheme_break_stateful(prev, cp, &state);
        if (breakHere && !f(i)) return;
        prev = cp;
        i += len;
    }
}
} // namespace

std::size_t graphemeCount(std::string_view s) {
    std::size_t n = 0;
    forEachClusterStart(s, [&](std::size_t) {
        ++n;
        return true;
    });
    return n;
}

std::string graphemePrefix(std::string_view s, std::size_t count) {
    std::size_t n = 0, cut = s.size();
    forEachClusterStart(s, [&](std::size_t offset) {
        // The cluster after the last wanted one marks the cut: "abc" with count 2 stops at offset
        // 2. Shorter texts never get here and are returned whole.
        if (n == count) {
            cut = offset;
            return false;
        }
        ++n;
        return true;
    });
    return std::string(s.substr(0, cut));
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return false;
    constexpr int options = UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD;
    std::string h = mapped(haystack, options);
    std::string n = mapped(needle, options);
    return !n.empty() && h.find(n) != std::string::npos;
}

std::string nfc(std::string_view s) {
    if (isAscii(s)) return std::string(s);
    return mapped(s, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

std::string caseFolded(std::string_view s) {
    return mapped(s, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Only when both are ASCII do differing bytes settle it: the Kelvin sign U+212A normalises to
    // a plain "K".
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

std::string asciiLowercased(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len;
        if (decodeAt(s, i, len) < 0) return false;
        i += len;
    }
    return true;
}

std::string repairUtf8(std::string_view s) {
    if (isValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len;
        // Each undecodable byte gets its own U+FFFD, so a truncated two-byte remnant yields two.
        if (decodeAt(s, i, len) < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

} // namespace vantory::text
