/*
 * Checks that UUID text is read in either letter case, written in upper case and rejected in other
 * shapes, and that random ids carry the version 4 marks.
 */
#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <set>

using namespace vantory;

TEST(Uuid, CanonicalTextIsUpperCase) {
    auto u = Uuid::parse("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->toString(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_EQ(u->shortLowerHex(), "3f2504e0");
    EXPECT_EQ(Uuid::parse(u->toString()), u);
}

TEST(Uuid, ParseRejectsAnythingButTheCanonicalShape) {
    // The leading-space entry is still 36 characters long, so a length check alone would let it
    // through.
    const char* bad[] = {
        "",
        "3F2504E04F8941D39A0C0305E82C3301",       // no hyphens
        "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}", // braces
        "3F2504E0-4F89-41D3-9A0C-0305E82C330",    // short
        "3F2504E0-4F89-41D3-9A0C-0305E82C33011",  // long
        "3F2504E0-4F89-41D3-9A0C-0305E82C330G",   // not hex
        "3F2504E0_4F89-41D3-9A0C-0305E82C3301",   // wrong separator
        " 3F2504E0-4F89-41D3-9A0C-0305E82C330",   // leading space
    };
    for (const char* s : bad)
        EXPECT_FALSE(Uuid::parse(s)) << s;
}

TEST(Uuid, RandomIsVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        auto u = Uuid::random();
        auto s = u.toString();
        // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the version. Index 19
        // opens the fourth, where the variant bits 10xx allow 8, 9, A or B.
        EXPECT_EQ(s[14], '4');
        EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos);
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 1000u);
}
