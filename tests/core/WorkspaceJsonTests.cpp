/*
 * Checks that lists of workspace groups turn into JSON text and back without loss, and that
 * damaged text is refused as a whole. The encoding tests start from plainSlot and groupWith,
 * change a field or two and compare the text or the decoded result; the failure cases go through
 * replaced, which breaks one piece of a valid body. nlohmannText supplies the reference bytes for
 * text and numbers, since saved files depend on the exact form. The last test covers the nesting
 * limit that is applied to text before it is walked. The tests share constants only, so they can
 * run in any order.
 */
#include "core/BoundedJson.h"
#include "core/WorkspaceJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vantory {
namespace {

// Both ids are in upper case because that is how ids are written, so they can be searched for
// directly in encoded text.
const char* const kGroupId = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
const char* const kSlotId = "9B2D1C3E-0A4F-4B6C-8D7E-1F2A3B4C5D6E";

// The values are given by position and have to follow the field order of LayoutSlot; swapping two
// neighbours of one type, such as the minimum width and height, would still compile. All six
// optional texts are absent.
LayoutSlot plainSlot() {
    return {*Uuid::parse(kSlotId),
            "com.apple.Safari",
            "Safari",
            std::nullopt,
            {0, 0, 0.58, 1},
            360,
            260,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt};
}

// Every group gets the same id, so lists of two groups also show that neither direction refuses
// duplicate ids.
WorkspaceGroup groupWith(std::vector<LayoutSlot> slots) {
    return {*Uuid::parse(kGroupId),
            "Deep Work",
            "Safari",
            "doc.text.fill",
            "#38BDF8",
            std::move(slots),
            true,
            8,
            8};
}

TEST(WorkspaceJsonTest, RoundTripsKeepEveryValue) {
    LayoutSlot full = plainSlot();
    // Mixes two-byte and three-byte UTF-8 with quotes and a newline, which need escaping in JSON.
    full.preferredWindowTitle = "Caf\xC3\xA9 \xE2\x8C\xA5 \"quoted\"\n";
    full.workingDirectory = "~/src/pivora";
    full.startupCommand = "make\nmake test";
    full.browserProfileDirectory = "Profile 1";
    // Empty but present: it must come back as an empty string, not as an absent one.
    full.browserProfileName = "";
    full.startupURL = "https://example.com/a?b=c";
    // These values need all their digits: 0.1 + 0.2 is 0.30000000000000004, and writing 0.3 would
    // read back as a different double. The negative zero tests that the sign is kept.
    full.rect = {1.0 / 3, 2.0 / 3, 0.1 + 0.2, -0.0};
    full.minWidth = 1e-300;
    full.minHeight = 123456789.125;

    WorkspaceGroup odd = groupWith({});
    // The codec carries values and does not judge them: a text that is no colour and a negative
    // gap both have to survive.
    odd.accentHex = "not a colour";
    odd.isSticky = false;
    odd.gap = -4.5;

    const std::vector<std::vector<WorkspaceGroup>> lists = {
        {},
        {groupWith({plainSlot()})},
        {groupWith({full, plainSlot()}), odd},
    };
    for (const auto& groups : lists) {
        const auto body = encodeWorkspaces(groups);
        ASSERT_TRUE(body);
        const auto back = decodeWorkspaces(*body);
        ASSERT_TRUE(back) << *body;
        // Equality treats -0.0 and 0.0 as the same, so a lost sign would pass here; the loop below
        // compares the sign bits for that reason.
        EXPECT_EQ(*back, groups) << *body;
        // Exact doubles, not just equal-looking ones.
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t s = 0; s < groups[g].slots.size(); ++s)
                EXPECT_EQ(std::signbit((*back)[g].slots[s].rect.height),
                          std::signbit(groups[g].slots[s].rect.height));
    }
}

// Compares the complete text, so a change in key order, spacing or number form fails even if it
// would still decode. The first group's slot ends right after minHeight because absent optionals
// write no key, and the second shows that an empty slot list is written as [].
TEST(WorkspaceJsonTest, WritesCompactKeysInOrderWithoutAbsentOptionals) {
    const auto body = encodeWorkspaces({groupWith({plainSlot()}), groupWith({})});
    ASSERT_TRUE(body);
    EXPECT_EQ(*body,
              std::string("[{\"id\":\"") + kGroupId +
                  "\",\"name\":\"Deep Work\",\"subtitle\":\"Safari\",\"symbolName\":"
                  "\"doc.text.fill\",\"accentHex\":\"#38BDF8\",\"slots\":[{\"id\":\"" +
                  kSlotId +
                  "\",\"bundleID\":\"com.apple.Safari\",\"appName\":\"Safari\",\"rect\":{"
                  "\"x\":0.0,\"y\":0.0,\"width\":0.58,\"height\":1.0},\"minWidth\":360.0,"
                  "\"minHeight\":260.0}],\"isSticky\":true,\"gap\":8.0,\"outerPadding\":8.0},"
                  "{\"id\":\"" +
                  kGroupId +
                  "\",\"name\":\"Deep Work\",\"subtitle\":\"Safari\",\"symbolName\":"
                  "\"doc.text.fill\",\"accentHex\":\"#38BDF8\",\"slots\":[],\"isSticky\":"
                  "true,\"gap\":8.0,\"outerPadding\":8.0}]");
}

TEST(WorkspaceJsonTest, OptionalTextsKeepEmptyApartFromAbsent) {
    // One way of giving startupURL in the input, with what it must decode to and what must be
    // written afterwards.
    struct Case {
        const char* urlMember; // spliced into a slot object
        std::optional<std::string> decoded;
        const char* reencoded; // expected fragment, or nullptr when the key must be absent
    };
    // A null and a missing key both read as absent, and both are written as a missing key, so null
    // does not survive a save. An empty string stays a third, separate state.
    const Case cases[] = {
        {",\"startupURL\":\"\"", std::string(), "\"startupURL\":\"\""},
        {",\"startupURL\":null", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {",\"startupURL\":\"x\"", std::string("x"), "\"startupURL\":\"x\""},
    };
    for (const auto& c : cases) {
        const std::string json =
            std::string("{\"id\":\"") + kSlotId +
            "\",\"bundleID\":\"b\",\"appName\":\"a\",\"rect\":{\"x\":0,\"y\":0,\"width\":1,"
            "\"height\":1},\"minWidth\":8,\"minHeight\":0.58" +
            c.urlMember + "}";
        const auto slot = decodeLayoutSlot(json);
        ASSERT_TRUE(slot) << json;
        EXPECT_EQ(slot->startupURL, c.decoded) << json;
        // The input holds the integer 8, which has to be accepted for a field that is a double.
        EXPECT_EQ(slot->minWidth, 8.0);
        const auto again = encodeLayoutSlot(*slot);
        ASSERT_TRUE(again);
        if (c.reencoded)
            EXPECT_NE(again->find(c.reencoded), std::string::npos) << *again;
        else
            EXPECT_EQ(again->find("startupURL"), std::string::npos) << *again;
        // Covers the other optionals too, which are absent in every case and must not appear as
        // null.
        EXPECT_EQ(again->find("null"), std::string::npos) << *again;
    }
}

// Unknown keys are placed in the group, the slot and the rect, because each level is read
// separately. The rect's keys are also out of order, which must make no difference to reading.
TEST(WorkspaceJsonTest, UnknownKeysAreDroppedAndIdsWrittenUpperCase) {
    const std::string body =
        "[{\"note\":{\"deep\":[1,2]},\"id\":\"3f2504e0-4f89-41d3-9a0c-0305e82c3301\",\"name\":"
        "\"N\",\"subtitle\":\"\",\"symbolName\":\"s\",\"accentHex\":\"#000000\",\"slots\":[{"
        "\"id\":\"9b2d1c3e-0a4f-4b6c-8d7e-1f2a3b4c5d6e\",\"extra\":true,\"bundleID\":\"b\","
        "\"appName\":\"a\",\"rect\":{\"height\":1,\"width\":1,\"y\":0,\"x\":0,\"z\":5},"
        "\"minWidth\":1,\"minHeight\":1}],\"isSticky\":false,\"gap\":0,\"outerPadding\":0}]";
    const auto groups = decodeWorkspaces(body);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ((*groups)[0].id.toString(), kGroupId);
    const auto again = encodeWorkspaces(*groups);
    ASSERT_TRUE(again);
    // The lower-case beginnings of the ids are searched along with the unknown keys: find is
    // case-sensitive, so they are missing only if the ids were rewritten in upper case.
    for (const char* gone : {"note", "extra", "\"z\"", "3f2504e0", "9b2d1c3e"})
        EXPECT_EQ(again->find(gone), std::string::npos) << gone;
    EXPECT_NE(again->find(kGroupId), std::string::npos);
    EXPECT_NE(again->find(kSlotId), std::string::npos);
}

// A valid two-group body; each failure case replaces one piece of it.
const std::string kValidBody =
    std::string("[{\"id\":\"") + kGroupId +
    "\",\"name\":\"A\",\"subtitle\":\"\",\"symbolName\":\"s\",\"accentHex\":\"#000000\","
    "\"slots\":[],\"isSticky\":true,\"gap\":8,\"outerPadding\":8},"
    "{\"id\":\"" +
    kGroupId +
    "\",\"name\":\"B\",\"subtitle\":\"\",\"symbolName\":\"s\",\"accentHex\":\"#000000\","
    "\"slots\":[{\"id\":\"" +
    kSlotId +
    "\",\"bundleID\":\"b\",\"appName\":\"a\",\"rect\":{\"x\":0,\"y\":0,\"width\":1,"
    "\"height\":1},\"minWidth\":1,\"minHeight\":1}],\"isSticky\":false,\"gap\":0,"
    "\"outerPadding\":0}]";

// Takes the last match. The text "slots":[] occurs only in the first group, so the two cases that
// replace it break that group instead. A piece that is not found fails the expectation, and
// replace then throws on the invalid position, so a misspelt case cannot pass as an unchanged
// body.
std::string replaced(const std::string& from, const std::string& to) {
    std::string body = kValidBody;
    const auto at = body.rfind(from); // the second group, so the first one stays valid
    EXPECT_NE(at, std::string::npos) << from;
    return body.replace(at, from.size(), to);
}

TEST(WorkspaceJsonTest, OneBadValueFailsTheWholeBody) {
    // The unbroken body has to decode first; otherwise the refusals below would prove nothing
    // about the piece each one changes.
    ASSERT_TRUE(decodeWorkspaces(kValidBody));
    ASSERT_EQ(decodeWorkspaces(kValidBody)->size(), 2u);

    // Nothing is defaulted or converted: a missing key, a null name, 1 for a boolean and "8" for a
    // number are each refused. Key names are matched with their case, and 1e400 is refused because
    // it exceeds the range of a double. The cut body lacks just its closing bracket.
    const std::pair<const char*, std::string> cases[] = {
        {"missing outerPadding", replaced(",\"outerPadding\":0", "")},
        {"isSticky as number", replaced("\"isSticky\":false", "\"isSticky\":1")},
        {"gap as string", replaced("\"gap\":0", "\"gap\":\"8\"")},
        {"required null", replaced("\"name\":\"B\"", "\"name\":null")},
        {"bad group id", replaced(std::string("\"id\":\"") + kGroupId,
                                  "\"id\":\"3F2504E0-4F89-41D3-9A0C-0305E82C33\"")},
        {"braced slot id", replaced(kSlotId, std::string("{") + kSlotId + "}")},
        {"missing rect key", replaced("\"height\":1}", "\"h\":1}")},
        {"rect not object", replaced("{\"x\":0,\"y\":0,\"width\":1,\"height\":1}", "[0,0,1,1]")},
        {"optional of wrong type",
         replaced("\"appName\":\"a\"", "\"appName\":\"a\",\"startupURL\":5")},
        {"slots not array", replaced("\"slots\":[]", "\"slots\":{}")},
        {"slot not object", replaced("\"slots\":[]", "\"slots\":[1]")},
        {"number too large", replaced("\"minWidth\":1", "\"minWidth\":1e400")},
        {"key case differs", replaced("\"minHeight\"", "\"minheight\"")},
        {"top level object", "{\"groups\":[]}"},
        {"top level null", "null"},
        {"truncated", kValidBody.substr(0, kValidBody.size() - 1)},
        {"trailing garbage", kValidBody + "x"},
        {"invalid utf-8 in string", replaced("\"name\":\"B\"", "\"name\":\"\xC3\x28\"")},
        {"empty", ""},
    };
    // One bad value gives no list at all, so a caller never receives the groups that happened to
    // be readable.
    for (const auto& [what, body] : cases)
        EXPECT_FALSE(decodeWorkspaces(body)) << what;
}

// JSON has no way to write NaN or infinity, so encoding reports failure instead of writing a text
// that could not be read back.
TEST(WorkspaceJsonTest, NonFiniteNumbersFailToEncode) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        WorkspaceGroup g = groupWith({plainSlot()});
        g.outerPadding = v;
        // The bad group comes second, after one that encodes well, so the text already produced
        // for the first must not be returned.
        EXPECT_FALSE(encodeWorkspaces({groupWith({}), g}));
        // Starts again from a good group, so that the slot's height is the only bad value and the
        // check is known to reach nested rects.
        g = groupWith({plainSlot()});
        g.slots[0].rect.height = v;
        EXPECT_FALSE(encodeWorkspaces({g}));
        EXPECT_FALSE(encodeNormalizedRect({0, v, 1, 1}));
        LayoutSlot s = plainSlot();
        s.minHeight = v;
        EXPECT_FALSE(encodeLayoutSlot(s));
    }
}

TEST(WorkspaceJsonTest, SlashesAreEscapedAndReadBack) {
    LayoutSlot s = plainSlot();
    s.workingDirectory = "/Users/me/src";
    // The value is b, one backslash, slash, c. In the text the backslash is doubled and the slash
    // gets its own, giving three backslashes before the slash.
    s.startupURL = "http://a/b\\/c"; // a literal backslash before a slash must survive too
    const auto body = encodeWorkspaces({groupWith({s})});
    ASSERT_TRUE(body);
    EXPECT_NE(body->find(R"("workingDirectory":"\/Users\/me\/src")"), std::string::npos) << *body;
    EXPECT_NE(body->find(R"("startupURL":"http:\/\/a\/b\\\/c")"), std::string::npos) << *body;
    // Looks at every slash in the body, so a field written without the escape is caught whichever
    // it is. Index i - 1 is valid because the text starts with a bracket.
    for (std::size_t i = body->find('/'); i != std::string::npos; i = body->find('/', i + 1))
        EXPECT_EQ((*body)[i - 1], '\\') << "unescaped slash at " << i;
    const auto back = decodeWorkspaces(*body);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0].slots[0].workingDirectory, "/Users/me/src");
    EXPECT_EQ((*back)[0].slots[0].startupURL, "http://a/b\\/c");
}

// The byte FF cannot occur in UTF-8 and comes back as U+FFFD, the bytes EF BF BD. Replacing it on
// writing matters because the decoder refuses invalid UTF-8: written as it is, one bad title would
// make the whole file unreadable.
TEST(WorkspaceJsonTest, InvalidUtf8IsReplacedNotFatal) {
    LayoutSlot s = plainSlot();
    s.preferredWindowTitle = "bad \xFF title";
    const auto body = encodeWorkspaces({groupWith({s})});
    ASSERT_TRUE(body);
    const auto back = decodeWorkspaces(*body);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0].slots[0].preferredWindowTitle, "bad \xEF\xBF\xBD title");
}

// The text is written without a JSON document; its bytes must stay those of nlohmann's compact
// dump (slashes escaped), which earlier files were written with.
std::string nlohmannText(const nlohmann::json& value) {
    std::string out;
    // An indent of -1 gives the compact form, false keeps non-ASCII characters as they are, and
    // the replace handler substitutes U+FFFD where dump would otherwise throw on invalid UTF-8.
    for (char c : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) {
        // The library's dump leaves slashes alone, so the escape is added here to match what the
        // encoder writes.
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

TEST(WorkspaceJsonTest, WritesTheBytesOfNlohmannDump) {
    // The later texts are each invalid UTF-8 in another way: a stray byte, a sequence cut short,
    // overlong forms, a surrogate and a code point past U+10FFFF. The encoder has to agree with
    // the library on how many replacement characters each one gives, not merely that it is
    // replaced.
    const std::string texts[] = {
        "",
        "Deep Work",
        "quote \" back \\ slash / both \\/",
        std::string("nul \0 and \x01\x1F\x7F", 12),
        "\b\f\n\r\t",
        "Caf\xC3\xA9 \xE2\x8C\xA5 \xF0\x9F\x98\x80 \xE2\x80\xA8",
        "bad \xFF byte",
        "cut \xE2\x82",
        "overlong \xC0\xAF slash",
        "overlong \xE0\x80\x80",
        "surrogate \xED\xA0\x80",
        "past the last \xF4\x90\x80\x80",
        "a/\xFE/b",
    };
    // The text goes into a required field of the group and an optional one of the slot, so both
    // ways of writing a string are compared.
    for (const auto& text : texts) {
        WorkspaceGroup g = groupWith({plainSlot()});
        g.name = text;
        g.slots[0].startupURL = text;
        const auto body = encodeWorkspaces({g});
        ASSERT_TRUE(body);
        const std::string expected = nlohmannText(text);
        // The key that follows is part of the search, so extra characters after the expected text
        // would not go unnoticed. In the slot, startupURL is written last, hence the closing
        // brace.
        EXPECT_NE(body->find("\"name\":" + expected + ",\"subtitle\""), std::string::npos) << *body;
        EXPECT_NE(body->find("\"startupURL\":" + expected + "}"), std::string::npos) << *body;
        ASSERT_TRUE(decodeWorkspaces(*body)) << *body;
    }
    // The number forms pinned as files hold them: a ".0" on whole numbers, exponents of at
    // least two digits, and nlohmann's digits where they are longer than the shortest.
    const std::pair<double, const char*> numbers[] = {
        {0, "0.0"},
        {-0.0, "-0.0"},
        {1, "1.0"},
        {0.58, "0.58"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-4.5, "-4.5"},
        {1e-300, "1e-300"},
        {1e300, "1e+300"},
        {1e-5, "1e-05"},
        {5e-324, "5e-324"},
        {123456789.125, "123456789.125"},
        {-360, "-360.0"},
        {999999999999999, "999999999999999.0"},
        {1e15, "1e+15"},
        {1e16, "1e+16"},
        {1e21, "1e+21"},
        {9007199254740993.0, "9.007199254740992e+15"},
        {-1e-7, "-1e-07"},
        {4.1752050594835004e+78, "4.1752050594835004e+78"},
    };
    // The plain form ends between 999999999999999 and 1e15, which already gets an exponent. The
    // literal 9007199254740993 is 2^53 + 1, which a double cannot hold; it becomes
    // 9007199254740992, and that is what is written.
    for (const auto& [v, text] : numbers) {
        WorkspaceGroup g = groupWith({plainSlot()});
        g.gap = v;
        g.slots[0].rect.x = v;
        const auto body = encodeWorkspaces({g});
        ASSERT_TRUE(body);
        const std::string expected = nlohmannText(v);
        // Checks the library against the pinned text first, so a library that formats numbers
        // differently fails here instead of silently moving the reference.
        EXPECT_EQ(expected, text);
        EXPECT_NE(body->find("\"gap\":" + expected + ",\"outerPadding\""), std::string::npos)
            << *body;
        EXPECT_NE(body->find("{\"x\":" + expected + ",\"y\""), std::string::npos) << *body;
    }
}

TEST(WorkspaceJsonTest, EncodingIntoABufferKeepsItsMemory) {
    const std::vector<WorkspaceGroup> groups = {groupWith({plainSlot(), plainSlot()}),
                                                groupWith({})};
    // The return type is spelled out because a lambda would otherwise deduce a value and copy the
    // whole group on each call.
    const auto at = [&](std::size_t i) -> const WorkspaceGroup& { return groups[i]; };
    // Old content has to be replaced, not appended to.
    std::string buffer = "left from before";
    ASSERT_TRUE(encodeWorkspacesInto(buffer, groups.size(), at));
    EXPECT_EQ(buffer, encodeWorkspaces(groups));
    // A second save of the same size writes into the same memory.
    const char* memory = buffer.data();
    ASSERT_TRUE(encodeWorkspacesInto(buffer, groups.size(), at));
    EXPECT_EQ(buffer.data(), memory);
    EXPECT_EQ(buffer, encodeWorkspaces(groups));
    ASSERT_TRUE(encodeWorkspacesInto(buffer, 0, at));
    EXPECT_EQ(buffer, "[]");

    std::vector<WorkspaceGroup> bad = groups;
    bad[1].gap = std::nan("");
    // Failure is reported by the return value alone. Nothing is checked about the buffer
    // afterwards, so its content should not be relied on.
    EXPECT_FALSE(encodeWorkspacesInto(
        buffer, bad.size(), [&](std::size_t i) -> const WorkspaceGroup& { return bad[i]; }));
}

// The parser keeps unsigned, signed and floating numbers as separate kinds, and all of them must
// end up as doubles. The long integer is 2^64 - 1, which rounds to 2^64 as a double.
TEST(WorkspaceJsonTest, NumbersInAnyDecimalFormReadAsDoubles) {
    const std::pair<const char*, double> cases[] = {
        {"8", 8},         {"0.58", 0.58}, {"-3", -3},
        {"5.8e-1", 0.58}, {"1E2", 100},   {"18446744073709551615", 18446744073709551615.0},
        {"-0.0", -0.0},
    };
    for (const auto& [text, value] : cases) {
        const std::string json =
            std::string("{\"x\":") + text + ",\"y\":0,\"width\":1,\"height\":1}";
        const auto r = decodeNormalizedRect(json);
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(r->x, value) << text;
    }
}

// Copying, printing or walking a value recurses once per level: a document nested deeper than
// any this program writes is refused like one that does not parse, never walked.
TEST(BoundedJson, DocumentsNestedTooDeepAreRefused) {
    // Builds arrays inside one another: a depth of 3 gives [[[1]]]. The inner value adds no level.
    const auto nested = [](std::size_t depth, std::string_view inner = "1") {
        return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
    };
    // An object counts as a level like an array, so around it one array fewer fits within the
    // limit. In the string case a thousand brackets count for nothing, and the escaped quote
    // between them must not end the string.
    const struct {
        std::string text;
        bool within;
    } cases[] = {
        {nested(maximumJsonDepth), true},
        {nested(maximumJsonDepth + 1), false},
        {"{\"a\":" + nested(maximumJsonDepth - 1) + "}", true},
        {"{\"a\":" + nested(maximumJsonDepth) + "}", false},
        // Brackets in strings, escaped quotes included, are text.
        {"[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]", true},
        {nested(1'000'000), false},
    };
    for (const auto& c : cases) {
        // Shows only the start of the text, as one case is two million characters long.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(jsonNestsWithin(c.text), c.within);
        // The parser reports refusal as a discarded value instead of throwing, and must agree with
        // the nesting check in every case.
        EXPECT_EQ(parseBoundedJson(c.text).is_discarded(), !c.within);
    }
    // A group whose name is a deeply nested value: not a list of workspaces.
    const std::string deepGroup =
        R"([{"id":"0A1B2C3D-4E5F-4000-8000-000000000001","name":)" + nested(1'000'000) + "}]";
    // The limit has to hold on this path as well: walking a million levels by recursion could
    // exhaust the stack before any type check was reached.
    EXPECT_EQ(decodeWorkspaces(deepGroup), std::nullopt);
}

} // namespace
} // namespace vantory
