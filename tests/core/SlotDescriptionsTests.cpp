/*
 * Pins down the short texts that describe slots and groups: the group summary, the detail lines
 * and the area percentage, along with the yes-or-no questions about terminal and browser setup.
 * Tables hold compact specs; one helper turns a spec into a full slot, another wraps several into
 * a group, and the result goes to the functions under test. Which fields count depends on the
 * bundle identifier, so several cases give a slot fields that its application must ignore.
 */
#include "core/SlotDescriptions.h"

#include <gtest/gtest.h>

using namespace vantory;

namespace {

using Opt = std::optional<std::string>;

// Rows in the tables fill this by position, so the order of the members is part of each row and a
// new member belongs at the end.
struct SlotSpec {
    std::string bundleID;
    std::string appName;
    // In a row, {} means no value, while "" is a value that happens to be empty. The summary tells
    // the two apart for a window title.
    Opt folder{}, command{}, profileDir{}, profileName{}, url{}, title{};
};

LayoutSlot make(const SlotSpec& s) {
    LayoutSlot slot;
    slot.id = Uuid::random();
    slot.bundleID = s.bundleID;
    slot.appName = s.appName;
    slot.workingDirectory = s.folder;
    slot.startupCommand = s.command;
    slot.browserProfileDirectory = s.profileDir;
    slot.browserProfileName = s.profileName;
    slot.startupURL = s.url;
    slot.preferredWindowTitle = s.title;
    slot.rect = {0, 0, 0.5, 0.5};
    return slot;
}

// The default subtitle matches no text built from slots, so a case that expects it proves the
// fallback to the group's own subtitle.
WorkspaceGroup groupOf(std::vector<SlotSpec> specs, std::string subtitle = "stored") {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.subtitle = std::move(subtitle);
    for (const auto& s : specs)
        g.slots.push_back(make(s));
    return g;
}

const char* kTerm = "com.apple.Terminal";
const char* kChrome = "com.google.Chrome";

} // namespace

// Slots without an app name drop out first, and when none is left the stored subtitle is used. One
// name held by two or more slots gives a count and the labels; otherwise the slots are listed one
// by one. The last row spells the same name with a single code point and with e plus U+0301: both
// must count as one app, shown in the first spelling.
TEST(SlotSummary, EveryForm) {
    struct Case {
        const char* what;
        std::vector<SlotSpec> slots;
        std::string expected;
    };
    // In the row with three Chrome slots the first label is the host github.com, not cmd; the
    // second is an empty title, which still takes its place after the comma; the third has a
    // profile name under a non-browser identifier and gives no label. In a mixed group, labels
    // replace repeated names once two slots have a setup, even when the two belong to different
    // apps, as with claude and cmd. There the command beats the address.
    const Case cases[] = {
        {"no slots", {}, "stored"},
        {"only empty names", {{"a", ""}, {"b", ""}}, "stored"},
        {"all distinct",
         {{"s", "Safari"}, {"n", "Notes"}, {"f", "Finder"}},
         "Safari \u00B7 Notes \u00B7 Finder"},
        {"one app twice with profiles",
         {{kChrome, "Chrome", {}, {}, "Profile 1", "Work"},
          {kChrome, "Chrome", {}, {}, {}, "Personal"}},
         "Chrome \u00D72 \u00B7 Work, Personal"},
        {"one app twice without labels",
         {{kChrome, "Chrome"}, {kChrome, "Chrome"}},
         "Chrome \u00D72"},
        {"one app: address before command, empty title counts",
         {{kChrome, "Chrome", {}, "cmd", {}, {}, "github.com/x"},
          {"x", "Chrome", {}, {}, {}, {}, {}, ""},
          {"x", "Chrome", {}, {}, {}, "Not a browser"}},
         "Chrome \u00D73 \u00B7 github.com, "},
        {"repeats with two setups",
         {{kTerm, "Terminal", "~/api"}, {kTerm, "Terminal", {}, "npm run dev"}, {"n", "Notes"}},
         "api \u00B7 npm run dev \u00B7 Notes"},
        {"repeats with one setup",
         {{kTerm, "Terminal", "~/api"}, {kTerm, "Terminal"}, {"n", "Notes"}},
         "Terminal \u00B7 Terminal \u00B7 Notes"},
        {"repeats: command before address",
         {{kTerm, "Terminal", "~/api", "claude"},
          {kChrome, "Chrome", {}, "cmd", {}, {}, "x.io"},
          {kTerm, "Terminal"}},
         "claude \u00B7 cmd \u00B7 Terminal"},
        {"profile directory in the general case",
         {{kChrome, "Chrome", {}, {}, "Profile 1"}, {"s", "Safari"}},
         "Chrome (Profile 1) \u00B7 Safari"},
        {"non-browser profile name never shows",
         {{"s", "Safari", {}, {}, "Profile 1", "Work"}, {"n", "Notes"}},
         "Safari \u00B7 Notes"},
        {"one named slot goes to the general case",
         {{kChrome, "Chrome", {}, {}, {}, "Work"}, {"x", ""}},
         "Chrome (Work)"},
        {"canonically equal names are one app",
         {{"c", "Caf\u00e9"}, {"c", "Cafe\u0301"}},
         "Caf\u00e9 \u00D72"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slotSummary(groupOf(c.slots)), c.expected) << c.what;
    // With no slots and an empty subtitle the answer stays empty; no substitute text is made up.
    EXPECT_EQ(slotSummary(groupOf({}, "")), "");
}

TEST(SlotDescriptions, SetupQueries) {
    struct Case {
        SlotSpec slot;
        bool terminal;
        bool browser;
    };
    // Blank text is no setup, but text with blanks around it is. A profile name alone does not
    // count for a browser, whereas a profile directory does, and so does an address that is not a
    // valid URL.
    const Case cases[] = {
        {{kTerm, "Terminal", "   "}, false, false},
        {{kTerm, "Terminal", {}, " \n x"}, true, false},
        {{"com.apple.Notes", "Notes", "~/api", "claude"}, false, false},
        {{kChrome, "Chrome", {}, {}, {}, "Work"}, false, false},
        {{kChrome, "Chrome", {}, {}, " Default "}, false, true},
        {{kChrome, "Chrome", {}, {}, {}, {}, "not a url at all"}, false, true},
        {{kChrome, "Chrome", {}, {}, {}, {}, "  "}, false, false},
    };
    for (const auto& c : cases) {
        const auto s = make(c.slot);
        EXPECT_EQ(hasTerminalSetup(s), c.terminal) << c.slot.appName;
        EXPECT_EQ(hasBrowserSetup(s), c.browser) << c.slot.appName;
    }
    // For a group, one matching slot is enough, and a terminal setup alone makes it a launch
    // setup.
    auto g = groupOf({{kTerm, "Terminal", "~/x"}, {"n", "Notes"}});
    EXPECT_TRUE(hasTerminalSetup(g) && hasLaunchSetup(g) && !hasBrowserSetup(g));
}

TEST(SlotDescriptions, DetailTexts) {
    struct Case {
        SlotSpec slot;
        std::string detail;
        Opt terminalDetail;
        Opt browserDetail;
    };
    const Case cases[] = {
        {{kTerm, "Terminal", "~/api", "npm run dev"},
         "Terminal \u00B7 npm run dev",
         "api \u00B7 npm run dev",
         std::nullopt},
        {{kTerm, "Terminal", "~/api"}, "Terminal \u00B7 api", "api", std::nullopt},
        {{kTerm, "Terminal"}, "Terminal", std::nullopt, std::nullopt},
        {{kChrome, "Chrome", {}, "cmd", "Profile 1", " Work ", "www.x.io:81"},
         "Chrome \u00B7 Work",
         std::nullopt,
         "Work \u00B7 x.io:81"},
        {{kChrome, "Chrome", "~/f", {}, {}, {}, "x.io"},
         "Chrome \u00B7 x.io",
         std::nullopt,
         "x.io"},
        {{kChrome, "Chrome"}, "Chrome", std::nullopt, std::nullopt},
        // Outside a browser the address is no label, a command or folder still is.
        {{"com.apple.Notes", "Notes", "~/f", {}, "P", "Name", "x.io"},
         "Notes \u00B7 f",
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto s = make(c.slot);
        EXPECT_EQ(detailText(s), c.detail);
        EXPECT_EQ(terminalDetailText(s), c.terminalDetail);
        EXPECT_EQ(browserDetailText(s), c.browserDetail);
    }
    EXPECT_EQ(browserProfileLabel(make({"com.apple.Notes", "Notes", {}, {}, "P", "Name"})),
              std::nullopt);
}

TEST(SlotDescriptions, AreaPercent) {
    struct Case {
        double w, h;
        const char* text;
    };
    // The percentage is width times height, rounded, with 1 as the floor and no ceiling. 0.15 by
    // 0.1 is 1.5 and rounds up to 2, 0.125 by 0.1 is 1.25 and rounds down to 1. The product of two
    // 1e300 sides overflows to infinity, which must still give a text.
    const Case cases[] = {{0.05, 0.05, "1%"}, {0.5, 0.5, "25%"},     {0.58, 1, "58%"},
                          {0.15, 0.1, "2%"},  {0.125, 0.1, "1%"},    {1.5, 1, "150%"},
                          {0.0, 0.0, "1%"},   {1e300, 1e300, "inf%"}};
    for (const auto& c : cases) {
        auto s = make({"a", "A"});
        s.rect = {0, 0, c.w, c.h};
        EXPECT_EQ(areaPercentText(s), c.text) << c.w << "x" << c.h;
    }
}
