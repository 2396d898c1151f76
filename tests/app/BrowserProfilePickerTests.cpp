// The browser profile popover's states, list heights, rows and folder-access flow, over the
// browser launcher on the simulated desktop.

#include "app/BrowserProfilePicker.h"

#include "SessionTestSupport.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedBrowserData.h"
#include "sim/SimulatedDesktop.h"

#include <gtest/gtest.h>

using namespace vantory;
using namespace vantory::testing;
namespace fs = std::filesystem;

namespace {

const char* kChrome = "com.google.Chrome";
const char* kLocalState = R"({"profile": {"info_cache": {
    "Profile 1": {"name": "Work", "gaia_name": "Ann Lee"},
    "Default": {"name": "Personal"}}}})";

// Runs the picker over a real launcher. Both callbacks write to one log, so a test sees which were
// called, how often and in what order.
class BrowserProfilePickerTest : public ::testing::Test {
protected:
    void SetUp() override { browserData.setDataFolder(ChromiumBrowserKind::chrome, chromeData); }

    // Without ready, the picker shows the result of a scan through the launcher straight away.
    // With ready, it shows that result as a preview and leaves the launcher alone.
    BrowserProfilePicker make(std::optional<std::string> selected = std::nullopt,
                              std::optional<BrowserProfileLoadResult> ready = std::nullopt) {
        return BrowserProfilePicker(
            &launcher, kChrome, "Chrome", std::move(selected),
            [this](const std::optional<BrowserProfileInfo>& p) {
                // An empty choice stands for any profile and is logged as "pick any".
                log.push_back("pick " + (p ? p->directoryName : std::string("any")));
            },
            [this] { log.push_back("finished"); }, std::move(ready));
    }

    // Reads of the refused folder fail as the system refuses them.
    ProfileFileReader reader() {
        // refuse is looked up at each read, so a test can switch it while a picker is open. The
        // prefix covers the data folder and all it holds, but not a granted folder beside it.
        auto real = ProfileFileReader::real();
        ProfileFileReader r;
        r.readFile = [this, real](const std::string& path, std::error_code& error) {
            if (refuse && path.starts_with(chromeData.string())) {
                error = std::make_error_code(std::errc::permission_denied);
                return std::optional<std::string>();
            }
            return real.readFile(path, error);
        };
        r.listFolder = [this, real](const std::string& folder, std::error_code& error) {
            if (refuse && folder.starts_with(chromeData.string())) {
                error = std::make_error_code(std::errc::permission_denied);
                return std::optional<std::vector<std::string>>();
            }
            return real.listFolder(folder, error);
        };
        return r;
    }

    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    SimulatedBrowserData browserData;
    TempFolder temp;
    fs::path chromeData = temp.path() / "google-chrome";
    bool refuse = false;
    // Comes after the members it is built from, since members are initialised in the order they
    // are declared. Pickers keep a pointer to it, so it must outlive them.
    BrowserLauncher launcher{
        {desktop, desktop, desktop, desktop, browserData, browserData, browserData}, reader()};
    std::vector<std::string> log;
};

TEST_F(BrowserProfilePickerTest, StatesFollowTheScan) {
    using D = BrowserProfilePicker::Display;
    // No data yet: the not-found prompt, no count.
    auto picker = make();
    EXPECT_EQ(picker.display(), D::notFoundPrompt);
    // With nothing to list there is no count at all, rather than a "0".
    EXPECT_EQ(picker.countText(), std::nullopt);
    EXPECT_EQ(picker.notFoundText(), "Open Chrome once to create a profile, then click Refresh.");

    // Refresh finds the profiles the browser made meanwhile.
    writeFile(chromeData / "Local State", kLocalState);
    picker.refreshProfiles();
    EXPECT_EQ(picker.display(), D::list);
    EXPECT_EQ(picker.countText(), "2");
    EXPECT_EQ(picker.headerTitle(), "Chrome profiles");

    // A refused folder asks for permission.
    refuse = true;
    // The two profiles found before must not stay on show: a refused scan returns none, so the
    // display moves from the list to the prompt.
    picker.refreshProfiles();
    EXPECT_EQ(picker.display(), D::permissionPrompt);
    EXPECT_EQ(picker.permissionText(),
              "Pivora needs permission once to list your Chrome profiles.");
    EXPECT_EQ(picker.allowButtonTitle(), "Allow Chrome profiles\u2026");

    // Profiles with an issue still show the list; no profiles and no issue is not-found.
    auto both = make(std::nullopt,
                     BrowserProfileLoadResult{{{"Default", "Personal", std::nullopt}},
                                              BrowserProfileLoadIssue::permissionRequired("/x")});
    EXPECT_EQ(both.display(), D::list);
    EXPECT_EQ(make(std::nullopt, BrowserProfileLoadResult{}).display(), D::notFoundPrompt);
}

// Granting the folder scans the chosen folder and reports the flow finished; a cancelled flow
// shows a plain scan and reports it all the same.
TEST_F(BrowserProfilePickerTest, AccessFlowRaisesFinished) {
    writeFile(chromeData / "Local State", kLocalState);
    // Stays on for the whole test, so the list at the end can only come from the granted folder.
    refuse = true;
    auto picker = make();
    ASSERT_EQ(picker.display(), BrowserProfilePicker::Display::permissionPrompt);

    picker.requestAccess(); // no answer queued: cancelled
    EXPECT_EQ(picker.display(), BrowserProfilePicker::Display::permissionPrompt);
    // The log has one entry for each request, so whoever waits for the flow to end is told after a
    // cancel as well.
    EXPECT_EQ(log, (std::vector<std::string>{"finished"}));

    // Lies outside chromeData, so the simulated refusal does not reach it.
    const auto granted = temp.path() / "granted";
    writeFile(granted / "Local State", kLocalState);
    browserData.queueChooserAnswer(granted.string());
    picker.requestAccess();
    EXPECT_EQ(picker.display(), BrowserProfilePicker::Display::list);
    EXPECT_EQ(picker.loadResult().profiles.size(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"finished", "finished"}));
    EXPECT_EQ(browserData.chooserRequests().size(), 2u);
}

TEST_F(BrowserProfilePickerTest, PreviewNeverScansOrAsks) {
    // Two profiles are on disk, so any scan would find them. The empty list further down therefore
    // proves that none took place.
    writeFile(chromeData / "Local State", kLocalState);
    auto picker = make(
        "Default", BrowserProfileLoadResult{{}, BrowserProfileLoadIssue::permissionRequired("/x")});
    picker.refreshProfiles();
    // Switching to another browser must not start a scan in a preview either.
    picker.setBundleID("com.brave.Browser");
    picker.requestAccess();
    EXPECT_TRUE(picker.isPreview());
    EXPECT_TRUE(picker.loadResult().profiles.empty());
    EXPECT_TRUE(browserData.chooserRequests().empty());
    // In a preview even "finished" is not reported, as no flow was started.
    EXPECT_TRUE(log.empty());
    // Choosing still works in a preview: both kinds of pick reach the callback.
    picker.pick({"Default", "Personal", std::nullopt});
    picker.pickAnyProfile();
    EXPECT_EQ(log, (std::vector<std::string>{"pick Default", "pick any"}));
}

TEST(BrowserProfilePickerRows, HeightsSubtitlesAndSelection) {
    // Each row adds 44 to a fixed 69: one row gives 113 and five give 289. Six would give 333, so
    // the limit of 320 takes over, and it holds for 40 rows too.
    const struct {
        std::size_t count;
        double height;
    } heights[] = {{1, 113}, {5, 289}, {6, 320}, {40, 320}};
    for (const auto& c : heights)
        EXPECT_EQ(BrowserProfilePicker::listHeight(c.count), c.height) << c.count;

    // The hint comes first, with the space around it trimmed. If it is missing or blank, the
    // folder name is used, unless it equals the display name. That comparison minds case, so
    // "default" in the folder "Default" still gets a subtitle.
    const struct {
        BrowserProfileInfo profile;
        std::optional<std::string> subtitle;
    } subtitles[] = {
        {{"Default", "Default", std::nullopt}, std::nullopt},
        {{"Default", "Default", " \n "}, std::nullopt},
        {{"Default", "default", " "}, "Default"},
        {{"Profile 1", "Work", " ann@x.io "}, "ann@x.io"},
        {{"Profile 1", "Work", std::nullopt}, "Profile 1"},
    };
    for (const auto& c : subtitles)
        EXPECT_EQ(BrowserProfilePicker::profileSubtitle(c.profile), c.subtitle)
            << c.profile.displayName;

    const BrowserProfileInfo work{"Profile 1", "Work", std::nullopt};
    const auto ready = BrowserProfileLoadResult{{work}, std::nullopt};
    // The launcher may be null here because a ready result makes the picker a preview, which does
    // not scan. The empty callbacks are never reached, as nothing is picked.
    BrowserProfilePicker any(nullptr, "b", "B", std::nullopt, {}, {}, ready);
    EXPECT_TRUE(any.isAnyProfileSelected());
    EXPECT_FALSE(any.isSelected(work));
    BrowserProfilePicker chosen(nullptr, "b", "B", "Profile 1", {}, {}, ready);
    EXPECT_FALSE(chosen.isAnyProfileSelected());
    EXPECT_TRUE(chosen.isSelected(work));
    // A chosen folder that is not in the list selects no row, and it does not turn into "any
    // profile" either.
    BrowserProfilePicker unknown(nullptr, "b", "B", "Profile 9", {}, {}, ready);
    EXPECT_FALSE(unknown.isAnyProfileSelected());
    EXPECT_FALSE(unknown.isSelected(work));
}

} // namespace
