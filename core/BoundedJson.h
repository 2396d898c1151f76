#pragma once

// JSON read from files other programs can write. The parser itself keeps its own stack, but
// copying, printing or walking a value recurses once per level of nesting: a document nested
// deeper than any this program writes is refused as unreadable before it is parsed.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace vantory {

// Far deeper than the settings, the workspaces or a browser's files ever nest.
inline constexpr std::size_t maximumJsonDepth = 128;

// Whether no array or object in text nests deeper than maxDepth (strings are skipped; text that
// is not JSON at all may pass, for the parser to refuse).
bool jsonNestsWithin(std::string_view text, std::size_t maxDepth = maximumJsonDepth);

// The parsed value; a discarded one when text is not JSON or nests too deep.
nlohmann::json parseBoundedJson(std::string_view text);

} // namespace vantory
