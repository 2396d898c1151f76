#include "core/WorkspaceJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vantory {

namespace {

using Ordered = nlohmann::ordered_json;
using Json = nlohmann::json;

// ---- encoding ----

// Thrown inside this file only, when a number cannot be written.
struct NotFinite {};

double finite(double value) {
    if (!std::isfinite(value)) throw NotFinite{};
    return value;
}

Ordered toJson(const NormalizedRect& r) {
    Ordered o = Ordered::object();
    o["x"] = finite(r.x);
    o["y"] = finite(r.y);
    o["width"] = finite(r.width);
    o["height"] = finite(r.height);
    return o;
}

void putOptional(Ordered& o, const char* key, const std::optional<std::string>& value) {
    if (value) o[key] = *value; // absent is left out, never written as null
}

Ordered toJson(const LayoutSlot& s) {
    Ordered o = Ordered::object();
    o["id"] = s.id.toString();
    o["bundleID"] = s.bundleID;
    o["appName"] = s.appName;
    putOptional(o, "preferredWindowTitle", s.preferredWindowTitle);
    o["rect"] = toJson(s.rect);
    o["minWidth"] = finite(s.minWidth);
    o["minHeight"] = finite(s.minHeight);
    putOptional(o, "workingDirectory", s.workingDirectory);
    putOptional(o, "startupCommand", s.startupCommand);
    putOptional(o, "browserProfileDirectory", s.browserProfileDirectory);
    putOptional(o, "browserProfileName", s.browserProfileName);
    putOptional(o, "startupURL", s.startupURL);
    return o;
}

Ordered toJson(const WorkspaceGroup& g) {
    Ordered o = Ordered::object();
    o["id"] = g.id.toString();
    o["name"] = g.name;
    o["subtitle"] = g.subtitle;
    o["symbolName"] = g.symbolName;
    o["accentHex"] = g.accentHex;
    Ordered slots = Ordered::array();
    for (const auto& slot : g.slots)
        slots.push_back(toJson(slot));
    o["slots"] = std::move(slots);
    o["isSticky"] = g.isSticky;
    o["gap"] = finite(g.gap);
    o["outerPadding"] = finite(g.outerPadding);
    return o;
}

// The file's writer escapes every forward slash. In the compact dump a "/" can only stand inside
// a string (keys and numbers never hold one), so a plain replacement is exact.
std::string escapeSlashes(std::string text) {
    const auto slashes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '/'));
    if (slashes == 0) return text;
    std::string out;
    out.reserve(text.size() + slashes);
    std::size_t from = 0;
    for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1)) {
        out.append(text, from, at - from);
        out += "\\/";
        from = at + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

template <typename Build> std::optional<std::string> encodeWith(Build build) {
    try {
        // Replacing invalid UTF-8 instead of throwing keeps a stray byte from failing every save.
        return escapeSlashes(build().dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (const NotFinite&) {
        return std::nullopt;
    }
}

// ---- decoding ----

// Thrown inside this file only; the public functions turn it into "no value".
struct Malformed {};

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

std::optional<std::string> optionalText(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw Malformed{};
    return it->get<std::string>();
}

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
    return {number(o, "x"), number(o, "y"), number(o, "width"), number(o, "height")};
}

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
    if (!slots.is_array()) throw Malformed{};
    g.slots.reserve(slots.size());
    for (const auto& slot : slots)
        g.slots.push_back(slotFrom(slot));
    g.isSticky = boolean(o, "isSticky");
    g.gap = number(o, "gap");
    g.outerPadding = number(o, "outerPadding");
    return g;
}

template <typename Read>
auto decodeWith(std::string_view body, Read read)
    -> std::optional<decltype(read(std::declval<const Json&>()))> {
    const Json j = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    try {
        return read(j);
    } catch (const Malformed&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> encodeWorkspaces(const std::vector<WorkspaceGroup>& groups) {
    return encodeWith([&] {
        Ordered a = Ordered::array();
        for (const auto& g : groups)
            a.push_back(toJson(g));
        return a;
    });
}

std::optional<std::vector<WorkspaceGroup>> decodeWorkspaces(std::string_view body) {
    return decodeWith(body, [](const Json& j) {
        if (!j.is_array()) throw Malformed{};
        std::vector<WorkspaceGroup> groups;
        groups.reserve(j.size());
        for (const auto& g : j)
            groups.push_back(groupFrom(g));
        return groups;
    });
}

std::optional<std::string> encodeWorkspaceGroup(const WorkspaceGroup& group) {
    return encodeWith([&] { return toJson(group); });
}

std::optional<WorkspaceGroup> decodeWorkspaceGroup(std::string_view json) {
    return decodeWith(json, groupFrom);
}

std::optional<std::string> encodeLayoutSlot(const LayoutSlot& slot) {
    return encodeWith([&] { return toJson(slot); });
}

std::optional<LayoutSlot> decodeLayoutSlot(std::string_view json) {
    return decodeWith(json, slotFrom);
}

std::optional<std::string> encodeNormalizedRect(const NormalizedRect& rect) {
    return encodeWith([&] { return toJson(rect); });
}

std::optional<NormalizedRect> decodeNormalizedRect(std::string_view json) {
    return decodeWith(json, rectFrom);
}

} // namespace vantory
