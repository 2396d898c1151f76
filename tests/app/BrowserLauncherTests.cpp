/*
 * Tests how the browser launcher lists profiles, asks for folder access and starts Chrome. Profile
 * files are real files in a temporary folder, with chosen paths made to fail, while the desktop,
 * the folder dialog and the bookmarks are simulated. Launches run in virtual time and are judged
 * by what the desktop recorded: an open event for a browser that is not running, a spawned process
 * for one that is. The launch fixture extends the profile fixture, so both share the same desktop
 * and data folder.
 */
#include "app/BrowserLauncher.h"

#include "SessionTestSupport.h"
#include "port/RegularFile.h"
#include "sim/SimulatedBrowserData.h"
#include "sim/SimulatedDesktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vantory;
using namespace vantory::testing;
namespace fs = std::filesystem;

namespace {

const char* kChrome = "com.google.Chrome";

// Profile 1 stands before Default here, but the expected list has Default first, so the order in
// the file is not what counts. The gaia_name comes back as the profile's hint.
const char* kLocalState = R"({"profile": {"info_cache": {
    "Profile 1": {"name": "Work", "gaia_name": "Ann Lee"},
    "Default": {"name": "Personal"}}}})";

BrowserProfileInfo P(std::string dir, std::string name, std::optional<std::string> hint = {}) {
    return {std::move(dir), std::move(name), std::move(hint)};
}

BrowserProfileLoadResult found(std::vector<BrowserProfileInfo> p) {
    return {std::move(p), {}};
}
// The issue names the whole data folder even when only one file in it was refused, so tests pass
// the folder here.
BrowserProfileLoadResult refused(const fs::path& folder) {
    return {{}, BrowserProfileLoadIssue::permissionRequired(folder.string())};
}
// Not the same as found({}), which carries no issue at all.
BrowserProfileLoadResult nothing() {
    return {{}, BrowserProfileLoadIssue::notFound()};
}

class BrowserLauncherTest : public ::testing::Test {
protected:
    // Only registers the path. The folder comes into being when a test writes its first file
    // there, so a test can also check the case where it is absent.
    void SetUp() override { browserData.setDataFolder(ChromiumBrowserKind::chrome, chromeData); }

    // Reads go to disk, except paths the test refuses or breaks.
    ProfileFileReader reader() {
        auto real = ProfileFileReader::real();
        ProfileFileReader r;
        // Looks in failures at each read, so a test can change the map after the launcher was
        // made. Only the exact path fails: an entry for a folder does not affect the files in it.
        r.readFile = [this, real](const std::string& path, std::error_code& error) {
            if (auto it = failures.find(path); it != failures.end()) {
                error = std::make_error_code(it->second);
                return std::optional<std::string>();
            }
            return real.readFile(path, error);
        };
        // Shares the map with readFile, so a folder's path makes its listing fail and a file's
        // path makes its reading fail.
        r.listFolder = [this, real](const std::string& folder, std::error_code& error) {
            if (auto it = failures.find(folder); it != failures.end()) {
                error = std::make_error_code(it->second);
                return std::optional<std::vector<std::string>>();
            }
            return real.listFolder(folder, error);
        };
        return r;
    }

    // Each launcher works on the fixture's own objects, so what it did can still be read from
    // desktop and browserData after it is gone.
    BrowserLauncher make() {
        return BrowserLauncher(
            {desktop, desktop, desktop, desktop, browserData, browserData, browserData}, reader());
    }

    // The order matters here: desktop is built on scheduler, and chromeData is worked out from
    // temp.
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    SimulatedBrowserData browserData;
    TempFolder temp;
    fs::path chromeData = temp.path() / "Google" / "Chrome";
    std::map<std::string, std::errc> failures;
};

} // namespace

// One launcher serves both halves, so the second listing also shows that a rewritten file is read
// again and not answered from the first scan.
TEST_F(BrowserLauncherTest, ProfilesFromLocalStateOrEachPreferences) {
    auto launcher = make();
    writeFile(chromeData / "Local State", kLocalState);
    EXPECT_EQ(launcher.loadProfiles(kChrome),
              found({P("Default", "Personal"), P("Profile 1", "Work", "Ann Lee")}));

    // Only internal profiles in "Local State": every profile folder's "Preferences" is read.
    writeFile(chromeData / "Local State",
              R"({"profile": {"info_cache": {"System Profile": {}, "Guest Profile": {}}}})");
    // Without a profile name, the account's full name is displayed and its email becomes the hint.
    writeFile(chromeData / "Profile 3" / "Preferences",
              R"({"account_info": [{"full_name": "Ann", "email": "ann@x.io"}]})");
    writeFile(chromeData / "Default" / "Preferences", R"({"profile": {"name": "Home"}})");
    // None of the next three may be listed. Work is passed over although its file holds a name,
    // Profile 4 has a file that does not parse, and Guest Profile is internal whatever name it
    // gives.
    writeFile(chromeData / "Work" / "Preferences", R"({"profile": {"name": "Ignored"}})");
    writeFile(chromeData / "Profile 4" / "Preferences", "not json");
    writeFile(chromeData / "Guest Profile" / "Preferences", R"({"profile": {"name": "G"}})");
    EXPECT_EQ(launcher.loadProfiles(kChrome),
              found({P("Default", "Home"), P("Profile 3", "Ann", "ann@x.io")}));
}

TEST_F(BrowserLauncherTest, IssuesOfAProfileScan) {
    auto launcher = make();
    // A browser outside the Chromium family gives the same answer as one without data, not an
    // error of its own.
    EXPECT_EQ(launcher.loadProfiles("com.apple.Safari"), nothing());
    EXPECT_EQ(launcher.loadProfiles(kChrome), nothing()); // no data folder on disk

    // Refused "Local State", then every "Preferences" fails for another reason.
    writeFile(chromeData / "Local State", kLocalState);
    writeFile(chromeData / "Default" / "Preferences", "{}");
    // The refusal must outlast the io_error met afterwards. If the later error replaced it, the
    // result would no longer say that permission is what is needed.
    failures[(chromeData / "Local State").string()] = std::errc::permission_denied;
    failures[(chromeData / "Default" / "Preferences").string()] = std::errc::io_error;
    EXPECT_EQ(launcher.loadProfiles(kChrome), refused(chromeData));

    failures.clear();
    // Here the listing of the folder itself is refused. operation_not_permitted counts as a
    // refusal just like permission_denied, and the missing "Local State" does not hide it.
    failures[chromeData.string()] = std::errc::operation_not_permitted;
    failures[(chromeData / "Local State").string()] = std::errc::no_such_file_or_directory;
    EXPECT_EQ(launcher.loadProfiles(kChrome), refused(chromeData));

    browserData.setDataFolder(ChromiumBrowserKind::chrome, std::nullopt);
    EXPECT_EQ(launcher.loadProfiles(kChrome), nothing());
    // Listing never opens a dialog by itself, not even after a refusal. That is left to
    // requestProfileAccess.
    EXPECT_TRUE(browserData.chooserRequests().empty());
}

// A browser's files are another program's: a pipe in their place is refused at once, never
// waited on, and the profile folders' own files are read instead.
TEST_F(BrowserLauncherTest, AProfileFileThatIsAPipeIsPassedOverWithoutBlocking) {
    auto launcher = make();
    fs::create_directories(chromeData / "Default");
    // Opening a pipe for reading normally blocks until some process opens it for writing. None
    // does here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((chromeData / "Local State").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((chromeData / "Default" / "Preferences").c_str(), 0600), 0);
    writeFile(chromeData / "Profile 1" / "Preferences", R"({"profile": {"name": "Work"}})");
    EXPECT_EQ(launcher.loadProfiles(kChrome), found({P("Profile 1", "Work")}));
    // Asks the real reader directly, because loadProfiles does not show why it skipped the file.
    std::error_code error;
    EXPECT_FALSE(ProfileFileReader::real().readFile((chromeData / "Local State").string(), error));
    EXPECT_EQ(error, RegularFileError::notRegular);
}

TEST_F(BrowserLauncherTest, GrantedFolderIsUsedWhenItHasProfiles) {
    auto launcher = make();
    const fs::path granted = temp.path() / "granted";
    writeFile(granted / "Local State",
              R"({"profile": {"info_cache": {"Profile 2": {"name": "Granted"}}}})");
    writeFile(chromeData / "Local State", kLocalState);
    // The key is compared with a literal because it names a stored setting: under a changed key,
    // bookmarks saved earlier would no longer be found.
    const std::string key = BrowserLauncher::bookmarkKey(ChromiumBrowserKind::chrome);
    EXPECT_EQ(key, "browserProfileDirBookmark.chrome");

    desktop.setString(key, "bookmark:" + granted.string());
    EXPECT_EQ(launcher.loadProfiles(kChrome), found({P("Profile 2", "Granted")}));
    // Empty means that each access started on the granted folder was also stopped again.
    EXPECT_TRUE(browserData.openAccess().empty());

    // A stale bookmark is made again and stored.
    browserData.setStale(granted.string());
    EXPECT_EQ(launcher.loadProfiles(kChrome), found({P("Profile 2", "Granted")}));
    // With the stop as the last event, the new bookmark must have been made while access to the
    // folder was still open.
    EXPECT_EQ(browserData.eventLog().back(), "stop " + granted.string());
    EXPECT_NE(std::find(browserData.eventLog().begin(), browserData.eventLog().end(),
                        "create " + granted.string()),
              browserData.eventLog().end());

    // Without profiles there, the default folder answers; an unresolvable one is kept stored.
    fs::remove(granted / "Local State");
    EXPECT_EQ(launcher.loadProfiles(kChrome), launcher.loadProfilesFromDataFolder(chromeData));
    browserData.setUnresolvable(granted.string());
    // The size tells the folders apart: the default one lists two profiles, the granted one held a
    // single profile.
    EXPECT_EQ(launcher.loadProfiles(kChrome).profiles.size(), 2u);
    EXPECT_TRUE(desktop.value(key).has_value());
}

TEST_F(BrowserLauncherTest, AskingForFolderAccess) {
    auto launcher = make();
    writeFile(chromeData / "Local State", kLocalState);
    // The simulated dialog answers at once.
    auto requestAccess = [&](std::string_view bundleID) {
        std::optional<BrowserProfileLoadResult> answer;
        // The callback writes to a local variable by reference. That works only because it runs
        // before requestProfileAccess returns.
        launcher.requestProfileAccess(bundleID,
                                      [&](BrowserProfileLoadResult r) { answer = std::move(r); });
        return answer;
    };

    // Cancelled: the same as a plain listing.
    EXPECT_EQ(requestAccess(kChrome), launcher.loadProfiles(kChrome));
    // Stops the test when no dialog was opened, since front() needs at least one request.
    ASSERT_EQ(browserData.chooserRequests().size(), 1u);
    const auto& options = browserData.chooserRequests().front();
    EXPECT_EQ(options.title, "Allow Google Chrome Profiles");
    EXPECT_EQ(options.message,
              "Click Allow to let Pivora read your Google Chrome profile names from this folder.");
    EXPECT_EQ(options.prompt, "Allow");
    EXPECT_EQ(options.initialFolder, chromeData.string());
    EXPECT_FALSE(options.canCreateFolders);

    // A chosen folder without profiles answers for itself, and is remembered all the same.
    const fs::path empty = temp.path() / "empty";
    fs::create_directories(empty);
    browserData.queueChooserAnswer(empty.string());
    // The default folder still has two profiles, but they are not used. This differs from
    // loadProfiles, which falls back to them when the granted folder has none.
    EXPECT_EQ(requestAccess(kChrome), nothing());
    EXPECT_EQ(desktop.value(BrowserLauncher::bookmarkKey(ChromiumBrowserKind::chrome)),
              std::optional<SettingValue>("bookmark:" + empty.string()));
    EXPECT_TRUE(browserData.openAccess().empty());

    // The fixture sets no data folder for this browser, and the number of requests stays at two:
    // no dialog is opened for it.
    EXPECT_EQ(requestAccess("com.vivaldi.Vivaldi"), nothing());
    EXPECT_EQ(browserData.chooserRequests().size(), 2u);
}

namespace {

class BrowserLaunchTest : public BrowserLauncherTest {
protected:
    // Chrome is installed but not started, so a test gets the not-running path unless it adds a
    // running application. The base version must be called here, or the data folder would not be
    // set.
    void SetUp() override {
        BrowserLauncherTest::SetUp();
        SimInstalledApp chrome;
        chrome.app.bundleID = kChrome;
        chrome.app.name = "Google Chrome";
        chrome.app.bundlePath = "/Applications/Google Chrome.app";
        chrome.executablePath = "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome";
        desktop.installApplication(chrome);
    }

    LayoutSlot slot() {
        LayoutSlot s;
        s.id = Uuid::random();
        s.bundleID = kChrome;
        s.appName = "Chrome";
        s.browserProfileDirectory = "Profile 1";
        s.startupURL = "example.com";
        return s;
    }

    // Runs the launch to its end in virtual time, with the launcher kept alive until then. A
    // launch that never ends is reported as a failure here, so a test that expects false cannot
    // pass by accident.
    bool launch(const LayoutSlot& s, bool newWindow = true, bool activates = true) {
        auto launcher = make();
        auto result = runToEnd(scheduler, launcher.launchBrowser(s, newWindow, activates));
        EXPECT_TRUE(result.has_value()) << "the launch never finished";
        return result.value_or(false);
    }

    // Must match the path installed in SetUp, because process scripts are set by executable path.
    std::string executable() const {
        return "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome";
    }
};

} // namespace

TEST_F(BrowserLaunchTest, NotRunningOpensTheApplicationWithArguments) {
    // The log joins the arguments with commas, so "--profile-directory=Profile 1" is one argument
    // with a space in it. The last parameter, false, shows up as activate=0.
    EXPECT_TRUE(launch(slot(), true, false));
    EXPECT_EQ(desktop.eventLog("open"),
              std::vector<std::string>{"open com.google.Chrome args=[--profile-directory=Profile "
                                       "1, --new-window, https://example.com] activate=0"});
    EXPECT_TRUE(desktop.spawnRecords().empty());

    // An instance without regular activation policy does not count as running.
    desktop.clearEventLog();
    SimAppSpec helper;
    helper.bundleID = kChrome;
    helper.policy = ActivationPolicy::accessory;
    desktop.addApplication(helper);
    // Removes regular instances the first launch may have left, so that only the accessory helper
    // is there when the second launch looks.
    for (const auto& app : desktop.runningApplications())
        if (app.activationPolicy == ActivationPolicy::regular) desktop.removeApplication(app.pid);
    EXPECT_TRUE(launch(slot(), false));
    EXPECT_EQ(desktop.eventLog("open").size(), 1u);
    EXPECT_TRUE(desktop.spawnRecords().empty());
}

// macOS does not hand new arguments to an application that is already running, so the profile and
// address reach it through a second process of its executable.
TEST_F(BrowserLaunchTest, RunningBrowserGetsASecondProcess) {
    SimAppSpec running;
    running.bundleID = kChrome;
    running.bundlePath = "/Applications/Google Chrome.app";
    desktop.addApplication(running);

    // An empty script means the process cannot start, and an empty time inside a script means it
    // never exits. watched is the virtual time the launch takes: it ends at the exit or after 1.5
    // s, whichever is first. An error exit at 3 s is therefore not seen and counts as success
    // after 1.5 s, while one at 0.3 s gives false after 0.3 s.
    struct Case {
        const char* what;
        std::optional<SimProcessScript> script;
        bool result;
        double watched;
    };
    const Case cases[] = {
        {"exits at once", SimProcessScript{0, Seconds{0.1}}, true, 0.1},
        {"still running at the deadline", SimProcessScript{0, std::nullopt}, true, 1.5},
        {"fails after the deadline", SimProcessScript{1, Seconds{3}}, true, 1.5},
        // An error exit within the watch is no launch.
        {"fails within the watch", SimProcessScript{1, Seconds{0.3}}, false, 0.3},
        {"cannot start", std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, because the clock runs on from one case to the next.
        const auto start = scheduler.monotonicNow();
        if (!c.script)
            desktop.failNext("spawn");
        else
            desktop.scriptExecutable(executable(), *c.script);
        const auto before = desktop.spawnRecords().size();
        EXPECT_EQ(launch(slot()), c.result);
        // A start that fails is recorded too, so the count grows by one in every case. The
        // assertion also protects the back() below.
        ASSERT_EQ(desktop.spawnRecords().size(), before + 1);
        const auto& record = desktop.spawnRecords().back();
        EXPECT_EQ(record.arguments,
                  (std::vector<std::string>{"--profile-directory=Profile 1", "--new-window",
                                            "https://example.com"}));
        EXPECT_TRUE(record.options.nullStdio);
        EXPECT_NEAR(Seconds(scheduler.monotonicNow() - start).count(), c.watched, 1e-6);
    }
    EXPECT_TRUE(desktop.eventLog("open").empty());
}

// Three ways to fail: a browser outside the Chromium family, a Chromium browser that is not
// installed, and an installed one whose opening fails.
TEST_F(BrowserLaunchTest, NothingLaunchesForOtherOrMissingApplications) {
    auto safari = slot();
    safari.bundleID = "com.apple.Safari";
    EXPECT_FALSE(launch(safari));
    auto brave = slot();
    brave.bundleID = "com.brave.Browser";
    EXPECT_FALSE(launch(brave));
    // Chrome is not running in this test, so its launch goes through openApplication and not
    // through a spawned process.
    desktop.failNext("openApplication");
    EXPECT_FALSE(launch(slot()));
    EXPECT_TRUE(desktop.spawnRecords().empty());
}
