/*
 * Exercises the text helpers on UTF-8 input where bytes, code points and visible characters
 * differ. Trimming, counting, searching and comparing are each tested with plain ASCII beside
 * composed, combining or multi-code-point forms. The last test feeds malformed bytes to the repair
 * function and pins how many replacement characters come out.
 */
#include "core/Text.h"

#include <gtest/gtest.h>

using namespace vantory;

TEST(Text, TrimsUnicodeWhitespaceAndLineBreaks) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a b  ", "a b"},
        {"\t\n\r\v\fx\n", "x"},
        {"\u00A0x\u3000", "x"},       // no-break and ideographic space
        {"\u2028x\u2029\u0085", "x"}, // line and paragraph separators, NEL
        {"\u200Bx", "\u200Bx"},       // zero-width space is not white space
        {"   ", ""},
        {"", ""},
        {"é ", "é"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::trimmed(c.in), c.out) << c.in;
    EXPECT_TRUE(text::isBlank(" \n\u3000"));
    EXPECT_FALSE(text::isBlank(" . "));
}

TEST(Text, CountsAndCutsGraphemeClusters) {
    struct Case {
        const char* in;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\u0301", 1},                                    // combining acute
        {"a\u0301\u0302b", 2},                             // two combining marks
        {"\U0001F44D\U0001F3FD", 1},                       // thumbs up, skin tone
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1}, // family (ZWJ sequence)
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 2},   // two flags
        {"\r\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::graphemeCount(c.in), c.count) << c.in;
    // Two clusters are three code points here: e, its combining acute, and t. A cut by code point
    // would lose the t.
    EXPECT_EQ(text::graphemePrefix("e\u0301tude", 2), "e\u0301t");
    EXPECT_EQ(text::graphemePrefix("ab", 5), "ab");
    // A flag is a pair of regional indicators, so a prefix of one keeps two code points.
    EXPECT_EQ(text::graphemePrefix("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 1),
              "\U0001F1EB\U0001F1F7");
}

TEST(Text, CaseInsensitiveContainment) {
    EXPECT_TRUE(text::containsCaseInsensitive("Team Meeting", "meeting"));
    // Full case folding turns ß into ss; lowering one character at a time would miss this match.
    EXPECT_TRUE(text::containsCaseInsensitive("STRASSE", "straße"));
    EXPECT_TRUE(text::containsCaseInsensitive("Café", "CAFE\u0301"));
    // An empty needle counts as not found, unlike std::string::find, which reports position 0.
    EXPECT_FALSE(text::containsCaseInsensitive("anything", ""));
    EXPECT_FALSE(text::containsCaseInsensitive("", ""));
    EXPECT_FALSE(text::containsCaseInsensitive("abc", "abcd"));
}

TEST(Text, CanonicalEquivalence) {
    EXPECT_TRUE(text::canonicallyEqual("\u00E9", "e\u0301"));
    EXPECT_TRUE(text::canonicallyEqual("abc", "abc"));
    EXPECT_FALSE(text::canonicallyEqual("abc", "ABC"));
    EXPECT_FALSE(text::canonicallyEqual("\u00E9", "e"));
    // Compatibility forms are not canonical equivalents.
    EXPECT_FALSE(text::canonicallyEqual("\uFB01", "fi"));
}

TEST(Text, RepairsInvalidUtf8) {
    EXPECT_EQ(text::repairUtf8("ok é"), "ok é");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(text::repairUtf8("a\xFF"
                               "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(text::repairUtf8("\xC3"), "\uFFFD");                     // truncated sequence
    // One replacement per byte: A0 cannot follow ED in valid UTF-8, so the three bytes do not form
    // one unit.
    EXPECT_EQ(text::repairUtf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD"); // encoded surrogate
    EXPECT_TRUE(text::isValidUtf8(text::repairUtf8("\xF0\x9F\x98")));
}
