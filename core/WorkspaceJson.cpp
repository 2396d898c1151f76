/*
 * Writes workspace groups, slots and rectangles as JSON text and reads them back. The put
 * functions append to one string passed down from group to slot to rectangle, while the reading
 * side parses a whole document first and then builds values from it in the same nesting. Both
 * sides stop deep inside by throwing a private type, which the entry functions turn into an empty
 * result or false. The key names are spelled out once for writing and once for reading, so a
 * changed or added key needs both places.
 */
#include "core/WorkspaceJson.h"

#include "core/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>

namespace vantory {

namespace {

using Json = nlohmann::json;

// ---- encoding ----

// The text is written straight into one buffer, with no document built first: a save of
// thousands of groups then makes none of a document's many allocations on its background thread
// (only the short text of each number is made apart). The bytes are those nlohmann's compact
// dump gives (ensure_ascii off, invalid UTF-8 replaced), with every "/" escaped as the file's
// writer always did.

// Thrown inside this file only, when a number cannot be written.
struct NotFinite {};

// The length of the well-formed UTF-8 sequence at text[i], or 0 where it is not one.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;  // no overlong forms
        if (b == 0xED) high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F; // nothing past U+10FFFF
    } else {
        // A stray continuation byte ends here, as do 0xC0 and 0xC1, which could only start
        // overlong forms, and anything above 0xF4.
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the text would be read
    // past its last byte.
    if (i + n > text.size()) return 0;
    // Only the second byte has a narrowed range. C3 A9 passes with length 2, while E0 80 80 fails
    // because 0x80 is below the low bound 0xA0.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

// Moves on by whole sequences, at least one byte each, so the loop ends; an empty text counts as
// well formed.
bool wellFormed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Copies unescaped stretches in one go and breaks off only at a character that needs an escape.
// For a/b it appends "a", then the escaped slash, then "b" after the loop. The surrounding quotes
// are written here too, so callers add none.
void putString(std::string& out, std::string_view text) {
    if (!wellFormed(text)) {
        // Rare (the port hands over valid UTF-8): nlohmann's own replacement, slashes escaped.
        const std::string dumped =
            Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        // The dump already carries its quotes and escapes but leaves slashes bare, so a backslash
        // before each slash completes it.
        for (char c : dumped) {
            if (c == '/') out += '\\';
            out += c;
        }
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0; // start of the run not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass unescaped; the check above has already shown that they form
        // valid UTF-8.
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
        out.append(text, plain, i - plain);
        // The next run starts after the escaped character, which is written by the switch instead
        // of being copied.
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(text, plain, text.size() - plain);
    out += '"';
}

void putNumber(std::string& out, double value) {
    // Checked before anything is appended for this number, though the buffer already holds the
    // text before it; callers discard or disown that text.
    if (!std::isfinite(value)) throw NotFinite{};
    // Whole numbers below 10^15 (sizes, gaps, the edges 0 and 1), most of a file's numbers:
    // their digits and ".0", as nlohmann writes them, without its serializer's allocations.
    if (std::abs(value) < 1e15 && value == std::trunc(value)) {
        // The integer cast drops the sign of a negative zero, so it is written by hand and the
        // value reads back as -0.0.
        if (value == 0 && std::signbit(value)) out += '-';
        // Ample room: below 10^15 there are at most 15 digits and a minus sign.
        char digits[24];
        const auto written =
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
        out.append(digits, written.ptr);
        out += ".0";
        return;
    }
    // nlohmann's round-trip form ("0.58", "1e-300"), which the file has always held: its digits
    // are not always the shortest that std::to_chars finds.
    out += Json(value).dump();
}

// Upper-case digits with hyphens before bytes 4, 6, 8 and 10, which gives the usual groups of 8,
// 4, 4, 4 and 12 digits.
void putUuid(std::string& out, const Uuid& id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '"';
    const auto& bytes = id.bytes();
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[std::size_t(i)] >> 4];
        out += hex[bytes[std::size_t(i)] & 0xF];
    }
    out += '"';
}

// Writes `"key":` (after a comma unless it opens its object).
void putKey(std::string& out, const char* key, bool first = false) {
    // The key goes out without escaping, so it must be a plain name with no quote, backslash or
    // control character.
    if (!first) out += ',';
    out += '"';
    out += key;
    out += "\":";
}

// The comma is always written with the key, so an optional member can never be the first in its
// object.
void putOptional(std::string& out, const char* key, const std::optional<std::string>& value) {
    if (!value) return; // absent is left out, never written as null
    putKey(out, key);
    putString(out, *value);
}

// Members only, without braces; putObject below adds them.
void put(std::string& out, const NormalizedRect& r) {
    putKey(out, "x", true);
    putNumber(out, r.x);
    putKey(out, "y");
    putNumber(out, r.y);
    putKey(out, "width");
    putNumber(out, r.width);
    putKey(out, "height");
    putNumber(out, r.height);
}

void putObject(std::string& out, const NormalizedRect& r) {
    out += '{';
    put(out, r);
    out += '}';
}

// Starts with the id because that is always present, which lets the optional members after it rely
// on a leading comma.
void putObject(std::string& out, const LayoutSlot& s) {
    out += '{';
    putKey(out, "id", true);
    putUuid(out, s.id);
    putKey(out, "bundleID");
    putString(out, s.bundleID);
    putKey(out, "appName");
    putString(out, s.appName);
    putOptional(out, "preferredWindowTitle", s.preferredWindowTitle);
    putKey(out, "rect");
    putObject(out, s.rect);
    putKey(out, "minWidth");
    putNumber(out, s.minWidth);
    putKey(out, "minHeight");
    putNumber(out, s.minHeight);
    putOptional(out, "workingDirectory", s.workingDirectory);
    putOptional(out, "startupCommand", s.startupCommand);
    putOptional(out, "browserProfileDirectory", s.browserProfileDirectory);
    putOptional(out, "browserProfileName", s.browserProfileName);
    putOptional(out, "startupURL", s.startupURL);
    out += '}';
}

void putObject(std::string& out, const WorkspaceGroup& g) {
    out += '{';
    putKey(out, "id", true);
    putUuid(out, g.id);
    putKey(out, "name");
    putString(out, g.name);
    putKey(out, "subtitle");
    putString(out, g.subtitle);
    putKey(out, "symbolName");
    putString(out, g.symbolName);
    putKey(out, "accentHex");
    putString(out, g.accentHex);
    putKey(out, "slots");
    out += '[';
    // A group without slots still writes "slots":[], since groupFrom rejects a missing array.
    for (std::size_t i = 0; i < g.slots.size(); ++i) {
        if (i > 0) out += ',';
        putObject(out, g.slots[i]);
    }
    out += ']';
    putKey(out, "isSticky");
    out += g.isSticky ? "true" : "false";
    putKey(out, "gap");
    putNumber(out, g.gap);
    putKey(out, "outerPadding");
    putNumber(out, g.outerPadding);
    out += '}';
}

// The argument's type picks the putObject overload. Half-written text is dropped with the local
// string when a number is not finite.
template <typename Value> std::optional<std::string> encodeOne(const Value& value) {
    std::string out;
    try {
        putObject(out, value);
    } catch (const NotFinite&) {
        return std::nullopt;
    }
    return out;
}

// ---- decoding ----

// Thrown inside this file only; the public functions turn it into "no value".
struct Malformed {};

// Null counts as missing. The reference points into the parsed document and is valid only as long
// as that is.
const Json& required(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) throw Malformed{};
    return *it;
}

const Json& object(const Json& j) {
    if (!j.is_object()) throw Malformed{};
    return j;
}

std::string text(const Json& o, const char* key) {
    const Json& v = required(o, key);
    if (!v.is_string()) throw Malformed{};
    return v.get<std::string>();
}

// Missing and null both mean no value, but another type still fails the decode: a number under
// "startupCommand" is not skipped.
std::optional<std::string> optionalText(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw Malformed{};
    return it->get<std::string>();
}

// Integers are accepted as well, so a hand-written 1 reads as 1.0.
double number(const Json& o, const char* key) {
    const Json& v = required(o, key);
    if (!v.is_number()) throw Malformed{};
    return v.get<double>();
}

bool boolean(const Json& o, const char* key) {
    const Json& v = required(o, key);
    if (!v.is_boolean()) throw Malformed{};
    return v.get<bool>();
}

Uuid uuid(const Json& o, const char* key) {
    const Json& v = required(o, key);
    if (!v.is_string()) throw Malformed{};
    auto id = Uuid::parse(v.get_ref<const std::string&>());
    if (!id) throw Malformed{};
    return *id;
}

NormalizedRect rectFrom(const Json& j) {
    const Json& o = object(j);
    // The braces fill the rectangle by position, so these four must keep the order of its fields.
    return {number(o, "x"), number(o, "y"), number(o, "width"), number(o, "height")};
}

// Keys not asked for here are ignored, so extra members in the text do no harm but are gone after
// the next save.
LayoutSlot slotFrom(const Json& j) {
    const Json& o = object(j);
    LayoutSlot s;
    s.id = uuid(o, "id");
    s.bundleID = text(o, "bundleID");
    s.appName = text(o, "appName");
    s.preferredWindowTitle = optionalText(o, "preferredWindowTitle");
    s.rect = rectFrom(required(o, "rect"));
    s.minWidth = number(o, "minWidth");
    s.minHeight = number(o, "minHeight");
    s.workingDirectory = optionalText(o, "workingDirectory");
    s.startupCommand = optionalText(o, "startupCommand");
    s.browserProfileDirectory = optionalText(o, "browserProfileDirectory");
    s.browserProfileName = optionalText(o, "browserProfileName");
    s.startupURL = optionalText(o, "startupURL");
    return s;
}

WorkspaceGroup groupFrom(const Json& j) {
    const Json& o = object(j);
    WorkspaceGroup g;
    g.id = uuid(o, "id");
    g.name = text(o, "name");
    g.subtitle = text(o, "subtitle");
    g.symbolName = text(o, "symbolName");
    g.accentHex = text(o, "accentHex");
    const Json& slots = required(o, "slots");
    // Needed before the loop, because iterating over a JSON object would silently visit its
    // values. An empty array is accepted.
    if (!slots.is_array()) throw Malformed{};
    g.slots.reserve(slots.size());
    for (const auto& slot : slots)
        g.slots.push_back(slotFrom(slot));
    g.isSticky = boolean(o, "isSticky");
    g.gap = number(o, "gap");
    g.outerPadding = number(o, "outerPadding");
    return g;
}

// Shared by the decoders: parse, then hand the root to `read`, whose return type sets the result.
// The document is local, so `read` must return a value that owns its data and not a reference into
// it.
template <typename Read>
auto decodeWith(std::string_view body, Read read)
    -> std::optional<decltype(read(std::declval<const Json&>()))> {
    const Json j = parseBoundedJson(body);
    if (j.is_discarded()) return std::nullopt;
    try {
        return read(j);
    } catch (const Malformed&) {
        // Only the two expected kinds of failure become "no value"; others, such as running out of
        // memory, pass on to the caller.
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace

bool encodeWorkspacesInto(std::string& out, std::size_t count,
                          const std::function<const WorkspaceGroup&(std::size_t)>& group) {
    out.clear();
    try {
        out += '[';
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += ',';
            // The reference from `group` is used only during this call, so the source may reuse
            // its storage for the next index. A count of 0 gives "[]".
            putObject(out, group(i));
        }
        out += ']';
    } catch (const NotFinite&) {
        return false;
    }
    return true;
}

std::optional<std::string> encodeWorkspaces(const std::vector<WorkspaceGroup>& groups) {
    std::string out;
    // The lambda must state its reference return type. A deduced one would copy the group, and the
    // std::function would then return a reference to a destroyed temporary.
    if (!encodeWorkspacesInto(out, groups.size(),
                              [&](std::size_t i) -> const WorkspaceGroup& { return groups[i]; }))
        return std::nullopt;
    return out;
}

std::optional<std::vector<WorkspaceGroup>> decodeWorkspaces(std::string_view body) {
    return decodeWith(body, [](const Json& j) {
        // "[]" decodes to an empty list, which differs from no value; a root of another kind, such
        // as a lone group object, fails.
        if (!j.is_array()) throw Malformed{};
        std::vector<WorkspaceGroup> groups;
        groups.reserve(j.size());
        for (const auto& g : j)
            groups.push_back(groupFrom(g));
        return groups;
    });
}

std::optional<std::string> encodeWorkspaceGroup(const WorkspaceGroup& group) {
    return encodeOne(group);
}

std::optional<WorkspaceGroup> decodeWorkspaceGroup(std::string_view json) {
    return decodeWith(json, groupFrom);
}

std::optional<std::string> encodeLayoutSlot(const LayoutSlot& slot) {
    return encodeOne(slot);
}

std::optional<LayoutSlot> decodeLayoutSlot(std::string_view json) {
    return decodeWith(json, slotFrom);
}

// A left pane gives {"x":0.0,"y":0.0,"width":0.58,"height":1.0}: whole numbers keep their ".0".
std::optional<std::string> encodeNormalizedRect(const NormalizedRect& rect) {
    return encodeOne(rect);
}

std::optional<NormalizedRect> decodeNormalizedRect(std::string_view json) {
    return decodeWith(json, rectFrom);
}

} // namespace vantory
