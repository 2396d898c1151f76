/*
 * Checks how Chromium browsers are recognised, how their profiles are read from JSON, and how a
 * profile and an address become launch arguments. Most tests run a table of inputs against literal
 * results, with an empty optional or list standing for input that is refused. Malformed JSON must
 * end in such an empty result. The launch test builds on the other rules: its addresses come out
 * in the same normalised form that the address test pins, and an unusable profile is dropped
 * without losing the address.
 */
#include "core/BrowserLaunchPlanner.h"
#include "core/BrowserProfiles.h"
#include "core/ChromiumBrowserKind.h"

#include <gtest/gtest.h>

using namespace vantory;
namespace BLP = vantory::BrowserLaunchPlanner;

namespace {
using Opt = std::optional<std::string>;
// Without a third argument the expected profile has no hint, which the comparisons tell apart from
// a hint that is present.
BrowserProfileInfo P(std::string dir, std::string name, Opt hint = std::nullopt) {
    return {std::move(dir), std::move(name), std::move(hint)};
}
} // namespace

TEST(ChromiumBrowserKind, RecognisesExactIdentifiersInAnyCase) {
    struct Case {
        const char* id;
        std::optional<ChromiumBrowserKind> kind;
    };
    // Case is ignored, but the whole identifier must match: a leading space is enough to fail, and
    // "com.google.Chrome.dev" is not taken for Chrome because of its beginning.
    const Case cases[] = {
        {"com.google.Chrome", ChromiumBrowserKind::chrome},
        {"com.google.Chrome.beta", ChromiumBrowserKind::chromeBeta},
        {"com.google.Chrome.canary", ChromiumBrowserKind::chromeCanary},
        {"com.brave.Browser", ChromiumBrowserKind::brave},
        {"com.microsoft.edgemac", ChromiumBrowserKind::edge},
        {"COM.VIVALDI.VIVALDI", ChromiumBrowserKind::vivaldi},
        {" com.vivaldi.Vivaldi", std::nullopt},
        {"org.chromium.Chromium", ChromiumBrowserKind::chromium},
        {"com.google.Chrome.dev", std::nullopt},
        {"com.apple.Safari", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chromiumBrowserKind(c.id), c.kind) << c.id;
    for (auto kind : allChromiumBrowserKinds)
        EXPECT_EQ(chromiumBrowserKindFromRaw(rawValue(kind)), kind);
    EXPECT_EQ(profileFolderPath(ChromiumBrowserKind::brave), "BraveSoftware/Brave-Browser");
    EXPECT_EQ(displayName(ChromiumBrowserKind::edge), "Microsoft Edge");
}

TEST(BrowserProfiles, LocalStateGivesNamesHintsAndOrder) {
    // The name is the first usable one of name, shortcut_name and gaia_name, then the folder name.
    // Blank strings and the number 5 are passed over, so "Work" becomes "Job" and "Profile x"
    // becomes "Bo". The gaia_name turns into a hint if it differs from the chosen name ignoring
    // case: "Ann Lee" is kept, "personal" beside "Personal" is not. The system and guest profiles,
    // the empty key and the entry that is no object are left out.
    const char* localState = R"({
      "profile": {"info_cache": {
        "Profile 10": {"name": "Ten"},
        "Work": {"name": "  ", "shortcut_name": "Job", "gaia_name": "Ann Lee"},
        "Default": {"name": "Personal", "gaia_name": "personal"},
        "Profile 2": {"name": "", "shortcut_name": " ", "gaia_name": "  "},
        "Profile x": {"name": 5, "gaia_name": "Bo"},
        "System Profile": {"name": "System"},
        "Guest Profile": {"name": "Guest"},
        "": {"name": "Empty"},
        "Broken": "not an object"
      }}})";
    EXPECT_EQ(BLP::profiles(localState),
              (std::vector<BrowserProfileInfo>{P("Default", "Personal"),
                                               P("Profile 2", "Profile 2"), P("Profile 10", "Ten"),
                                               P("Profile x", "Bo"), P("Work", "Job", "Ann Lee")}));
}

TEST(BrowserProfiles, MalformedLocalStateGivesNothing) {
    // The last row is well formed, yet gives nothing because both of its profiles are of the kind
    // that is left out.
    const char* cases[] = {
        "",
        "not json",
        "[]",
        R"({"profile": []})",
        R"({"other": {}})",
        R"({"profile": {"info_cache": []}})",
        R"({"profile": {"info_cache": {"System Profile": {}, "Guest Profile": {}}}})",
    };
    for (const char* c : cases)
        EXPECT_TRUE(BLP::profiles(c).empty()) << c;
}

TEST(BrowserProfiles, PreferencesOfOneProfile) {
    struct Case {
        const char* json;
        const char* dir;
        std::optional<BrowserProfileInfo> expected;
    };
    const Case cases[] = {
        {R"({"profile": {"name": " "}, "account_info": [{"full_name": "Ann Lee", "email": "ann@x.io"}]})",
         "Profile 1", P("Profile 1", "Ann Lee", "ann@x.io")},
        {R"({"profile": {"name": ""}, "account_info": [{"email": "ann@x.io"}]})", "Default",
         P("Default", "ann@x.io")},
        {R"({"profile": {"name": "Work"}, "account_info": [{"full_name": "Ann"}]})", "Default",
         P("Default", "Work", "Ann")},
        {R"({"profile": {"name": "ANN@X.IO"}, "account_info": [{"email": "ann@x.io"}]})", "Default",
         P("Default", "ANN@X.IO")},
        {R"({"profile": "x", "account_info": [{"email": "a@b"}, 3]})", "Profile 3",
         P("Profile 3", "Profile 3")},
        {R"({"account_info": []})", "Profile 4", P("Profile 4", "Profile 4")},
        {R"({"profile": {"name": "X"}})", "", std::nullopt},
        {R"({"profile": {"name": "X"}})", "Guest Profile", std::nullopt},
        {"[1]", "Default", std::nullopt},
        {"{", "Default", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BLP::profile(c.json, c.dir), c.expected) << c.json;
}

TEST(BrowserProfiles, OrderByFolderName) {
    const std::vector<std::string> in = {
        "Profile 10", "Work",  "Default",    "Profile 2",  "Profile x",
        "Profile ",   "alpha", "Profile +3", "Profile -1", "Profile 99999999999999999999"};
    std::vector<BrowserProfileInfo> profiles;
    // The same display name throughout, so that the folder name alone can decide the order.
    for (const auto& d : in)
        profiles.push_back(P(d, "z"));
    std::vector<std::string> out;
    for (const auto& p : BLP::sortedProfiles(profiles))
        out.push_back(p.directoryName);
    // Default comes first, then folders with a readable number by value: -1, 2, +3, 10. The rest
    // follow by name ignoring case, which is why "alpha" precedes "Profile x". The twenty-digit
    // number is too large for a 64-bit integer and sorts among the names.
    EXPECT_EQ(out, (std::vector<std::string>{"Default", "Profile -1", "Profile 2", "Profile +3",
                                             "Profile 10", "alpha", "Profile ",
                                             "Profile 99999999999999999999", "Profile x", "Work"}));
}

TEST(BrowserProfiles, JsonForm) {
    // A missing hint leaves its key out instead of writing null.
    EXPECT_EQ(BLP::encodeProfile(P("Default", "Ann")),
              R"({"directoryName":"Default","displayName":"Ann"})");
    const auto withHint = P("Profile 1", "Work", "a@b");
    EXPECT_EQ(BLP::decodeProfile(BLP::encodeProfile(withHint)), withHint);
    // The display name is required: without it decoding fails and no partly filled profile is
    // returned.
    EXPECT_EQ(BLP::decodeProfile(R"({"directoryName":"D"})"), std::nullopt);
}

TEST(BrowserLaunchPlanner, NormalisesAddresses) {
    struct Case {
        Opt in;
        Opt out;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"   \n", std::nullopt},
        {"  example.com/a b ", "https://example.com/a b"},
        {"ftp://x.org", "ftp://x.org"},
        {"example.com/?next=http://x", "example.com/?next=http://x"},
        {"LOCALHOST:3000/app", "http://LOCALHOST:3000/app"},
        {"localhost", "http://localhost"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"[::1]/x", "http://[::1]/x"},
        // Only the whole host is local.
        {"localhost.example.com", "https://localhost.example.com"},
        {"localhostify.dev", "https://localhostify.dev"},
        {"127.0.0.10", "https://127.0.0.10"},
        // An address must never read as a switch of the browser.
        {"--utility-cmd-prefix=x://", "https://--utility-cmd-prefix=x://"},
        {" -x ", "https://-x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BLP::normalizedURL(c.in), c.out) << c.in.value_or("-");
}

TEST(BrowserLaunchPlanner, ShortLabels) {
    struct Case {
        Opt in;
        Opt out;
    };
    const Case cases[] = {
        {"https://www.example.com:8443/path", "example.com:8443"},
        {"WWW.Example.com", "WWW.Example.com"},
        {"github.com/org/repo?x=1#y", "github.com"},
        {"localhost:3000", "localhost:3000"},
        {"http://user:pw@host.io:080/", "host.io:80"},
        {"[::1]:9000", "[::1]:9000"},
        {"file:///tmp/a", "file:///tmp/a"},
        {"file:///Users/ann/Documents/x.html", std::nullopt},
        {"mailto:ann@example.com", "example.com"},
        {"host:notaport", std::nullopt},
        {"https://a:99999", std::nullopt},
        {"a b.com", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BLP::shortURLLabel(c.in), c.out) << c.in.value_or("-");
}

TEST(BrowserLaunchPlanner, LaunchArguments) {
    struct Case {
        Opt profile;
        Opt url;
        bool newWindow;
        std::vector<std::string> args;
    };
    // The arguments come in a fixed order: profile, new window, address. Blank values add nothing,
    // and in the row with "../../tmp/evil" the address is still opened without a profile. The
    // string with a null character needs its explicit length of 9, since a plain literal would end
    // at the null and read as the valid "Default". A profile named "-x" is allowed because it is
    // joined to its switch and does not stand as an argument of its own.
    const Case cases[] = {
        {" Profile 1 ",
         "example.com",
         true,
         {"--profile-directory=Profile 1", "--new-window", "https://example.com"}},
        {"   ", std::nullopt, false, {}},
        {std::nullopt, " ", true, {"--new-window"}},
        {"Default", std::nullopt, false, {"--profile-directory=Default"}},
        // A profile folder that is a path (or could leave the data folder) is never passed.
        {"../../tmp/evil", "x.io", false, {"https://x.io"}},
        {"Profile 1/..", std::nullopt, false, {}},
        {"..", std::nullopt, false, {}},
        {".", std::nullopt, false, {}},
        {std::string("Default\0x", 9), std::nullopt, false, {}},
        {"-x", "-y://", false, {"--profile-directory=-x", "https://-y://"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BLP::launchArguments(c.profile, c.url, c.newWindow), c.args)
            << c.profile.value_or("-");
}
