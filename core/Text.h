#pragma once

// Unicode text rules shared by the whole program. Texts are UTF-8; every function here accepts
// invalid input without failing (it is repaired first where it matters).

#include <cstddef>
#include <string>
#include <string_view>

namespace vantory::text {

// Unicode white space (category Z*, tab) and line breaks (U+000A–U+000D, U+0085).
bool isWhitespaceOrNewline(char32_t c);
// Without leading and trailing white space and line breaks.
std::string trimmed(std::string_view s);
// True when nothing is left after trimming.
bool isBlank(std::string_view s);

// Counting and cutting by user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view s);
std::string graphemePrefix(std::string_view s, std::size_t count);

// Case-insensitive containment by full Unicode case folding; an empty needle never matches.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);
// Equality under canonical equivalence ("é" equals "e" + U+0301).
// Full Unicode case folding of the composed text: keys for case-insensitive ordering.
std::string caseFolded(std::string_view s);
bool canonicallyEqual(std::string_view a, std::string_view b);
std::string nfc(std::string_view s);

// Only A–Z lowered: for identifiers and host names, which are ASCII wherever they are compared.
std::string asciiLowercased(std::string_view s);

bool isValidUtf8(std::string_view s);
// Invalid sequences become U+FFFD; valid text comes back unchanged.
std::string repairUtf8(std::string_view s);

} // namespace vantory::text
