/*
 * Scans the brackets of a text once, and only a text that passes goes to the parser. Too deep and
 * malformed both come back as a discarded value, so one is_discarded() check covers both.
 */
#include "core/BoundedJson.h"

namespace vantory {

bool jsonNestsWithin(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth) return false;
            break;
        case ']':
        case '}':
            // The count is unsigned, so a stray closer at zero must not wrap it round.
            if (depth > 0) --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

nlohmann::json parseBoundedJson(std::string_view text) {
    if (!jsonNestsWithin(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

} // namespace vantory
