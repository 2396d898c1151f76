#include "linux/JsonSettings.h"
#include "linux/LinuxBrowserDataFolders.h"
#include "linux/LinuxFolderBookmarks.h"
#include "port/FileLock.h"
#include "port/RegularFile.h"
#include "tests/support/DeferredScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vantory {
namespace {

namespace fs = std::filesystem;

class JsonSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vantory-settings-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        file_ = dir_ / "Vantory" / "settings.json";
    }
    void TearDown() override { fs::remove_all(dir_); }
    void writeFile(const std::string& text) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_) << text;
    }
    std::string readFile(const fs::path& p) {
        std::stringstream s;
        s << std::ifstream(p).rdbuf();
        return s.str();
    }
    fs::path dir_;
    fs::path file_;
};

TEST_F(JsonSettingsTest, ValuesKeepTheirTypesAcrossARestart) {
    {
        JsonSettings settings(file_);
        EXPECT_EQ(settings.value("triggerMode"), std::nullopt);
        settings.setString("triggerMode", "hold");
        settings.setBool("hapticsEnabled", false);
        settings.setNumber("ratio", 0.58);
        settings.setString("meetingGroupID", "x");
        settings.remove("meetingGroupID");
    }
    JsonSettings reread(file_);
    EXPECT_EQ(reread.value("triggerMode"), SettingValue(std::string("hold")));
    EXPECT_EQ(reread.value("hapticsEnabled"), SettingValue(false));
    EXPECT_EQ(reread.value("ratio"), SettingValue(0.58));
    EXPECT_EQ(reread.value("meetingGroupID"), std::nullopt);
    EXPECT_EQ(reread.foreignBool("com.apple.WindowManager", "GloballyEnabled"), std::nullopt);
}

// Written in the background: in order, a change replaced before its write started is never
// written, and the end of the program writes what is still waiting.
TEST_F(JsonSettingsTest, BackgroundWritesEndWithTheLatestValues) {
    DeferredScheduler scheduler;
    JsonSettings settings(file_);
    settings.writeInBackground(scheduler);
    settings.setString("triggerMode", "hold");
    settings.setString("triggerMode", "click");
    EXPECT_FALSE(fs::exists(file_)); // nothing written on the caller's thread
    EXPECT_EQ(scheduler.queued.size(), 1u);
    scheduler.runBackground();
    EXPECT_EQ(JsonSettings(file_).value("triggerMode"), SettingValue(std::string("click")));

    settings.setBool("hapticsEnabled", false);
    settings.finishWrites();
    EXPECT_EQ(JsonSettings(file_).value("hapticsEnabled"), SettingValue(false));
    // Once finished, a change is written at once; the job left queued finds nothing to write.
    settings.setNumber("ratio", 0.5);
    EXPECT_EQ(JsonSettings(file_).value("ratio"), SettingValue(0.5));
    scheduler.runBackground();
    EXPECT_EQ(JsonSettings(file_).value("ratio"), SettingValue(0.5));
}

TEST_F(JsonSettingsTest, WrongTypesStayDistinguishable) {
    writeFile(R"({"hapticsEnabled": "yes", "showDesktopGhostPreview": 1, "triggerMode": true,
                  "list": [1, 2], "nothing": null})");
    JsonSettings settings(file_);
    EXPECT_EQ(settings.value("hapticsEnabled"), SettingValue(std::string("yes")));
    EXPECT_EQ(settings.value("showDesktopGhostPreview"), SettingValue(1.0));
    EXPECT_EQ(settings.value("triggerMode"), SettingValue(true));
    EXPECT_EQ(settings.value("list"), SettingValue(OtherSettingValue{}));
    EXPECT_EQ(settings.value("nothing"), SettingValue(OtherSettingValue{}));
}

TEST_F(JsonSettingsTest, UnreadableFileIsSetAsideNotOverwritten) {
    writeFile("{not json");
    JsonSettings settings(file_);
    EXPECT_EQ(settings.value("triggerMode"), std::nullopt);
    settings.setBool("hapticsEnabled", true);
    EXPECT_EQ(readFile(fs::path(file_).concat(".unreadable")), "{not json");
    EXPECT_EQ(JsonSettings(file_).value("hapticsEnabled"), SettingValue(true));
}

TEST_F(JsonSettingsTest, ALinkedFileKeepsItsLinkAndOneThatCannotBeOpenedIsLeftAlone) {
    fs::create_directories(dir_ / "dotfiles");
    fs::create_directories(file_.parent_path());
    std::ofstream(dir_ / "dotfiles" / "settings.json") << R"({"triggerMode": "hold"})";
    fs::create_symlink("../dotfiles/settings.json", file_);
    {
        JsonSettings settings(file_);
        settings.setBool("hapticsEnabled", false);
    }
    EXPECT_TRUE(fs::is_symlink(file_));
    JsonSettings reread(dir_ / "dotfiles" / "settings.json");
    EXPECT_EQ(reread.value("triggerMode"), SettingValue(std::string("hold")));
    EXPECT_EQ(reread.value("hapticsEnabled"), SettingValue(false));

    // A link to itself cannot be opened, even by root: nothing is written over it.
    fs::remove(file_);
    fs::create_symlink("settings.json", file_);
    JsonSettings looped(file_);
    looped.setBool("hapticsEnabled", true);
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), "settings.json");
}

TEST_F(JsonSettingsTest, NonFiniteNumbersAndBrokenTextAreNotStoredAsOtherTypes) {
    JsonSettings settings(file_);
    settings.setNumber("n", std::nan(""));
    settings.setNumber("inf", HUGE_VAL);
    settings.setString("s", "a\xFF");
    JsonSettings reread(file_);
    EXPECT_EQ(reread.value("n"), std::nullopt);
    EXPECT_EQ(reread.value("inf"), std::nullopt);
    EXPECT_EQ(reread.value("s"), SettingValue(std::string("a\xEF\xBF\xBD")));
    // No temporary files are left beside the settings (the lock file stays).
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(file_.parent_path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".settings.lock", "settings.json"}));
}

// Two instances on other displays share the file: each write puts only its own changes over
// what the file holds, so neither loses the other's, and the later change of one key wins.
TEST_F(JsonSettingsTest, TwoInstancesChangingDifferentSettingsBothKeepTheirs) {
    writeFile(R"({"wheelVisualStyle": "liquidOptic"})");
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "in the background" : "at once");
        DeferredScheduler scheduler;
        JsonSettings first(file_);
        JsonSettings second(file_);
        if (background) {
            first.writeInBackground(scheduler);
            second.writeInBackground(scheduler);
        }
        first.setString("triggerMode", background ? "hold" : "click");
        scheduler.runBackground();
        second.setBool("hapticsEnabled", !background);
        second.setString("meetingGroupID", "B");
        scheduler.runBackground();
        first.remove("wheelVisualStyle");
        first.setBool("showDesktopGhostPreview", false);
        scheduler.runBackground();

        JsonSettings file(file_);
        EXPECT_EQ(file.value("triggerMode"),
                  SettingValue(std::string(background ? "hold" : "click")));
        EXPECT_EQ(file.value("hapticsEnabled"), SettingValue(!background));
        EXPECT_EQ(file.value("meetingGroupID"), SettingValue(std::string("B")));
        EXPECT_EQ(file.value("showDesktopGhostPreview"), SettingValue(false));
        EXPECT_EQ(file.value("wheelVisualStyle"), std::nullopt);
        // Each instance reads the other's changes once it has written.
        EXPECT_EQ(first.value("meetingGroupID"), SettingValue(std::string("B")));
        writeFile(R"({"wheelVisualStyle": "liquidOptic"})");
    }
}

// A write that fails keeps its changes: they are written after a pause, by the next change, or
// at the end, and each failure and success is told. A later change of another instance to a key
// this one has written is not undone by the retry.
TEST_F(JsonSettingsTest, AFailedWriteIsTriedAgainUntilTheFileHoldsIt) {
    DeferredScheduler scheduler;
    JsonSettings settings(file_);
    settings.writeInBackground(scheduler);
    std::vector<SettingsWriteOutcome::Result> told;
    settings.onWriteFinished([&](const SettingsWriteOutcome& o) { told.push_back(o.result); });
    using Result = SettingsWriteOutcome::Result;

    // No room for the file: its folder's place is taken.
    fs::create_directories(dir_);
    std::ofstream(dir_ / "Vantory") << "in the way";
    settings.setString("triggerMode", "hold");
    scheduler.runBackground();
    EXPECT_EQ(told, (std::vector<Result>{Result::failed}));
    EXPECT_EQ(settings.unsavedKeys(), (std::vector<std::string>{"triggerMode"}));
    scheduler.advance(RetryTimer::firstPause);
    scheduler.runBackground();
    EXPECT_EQ(told.size(), 2u); // tried again after the pause, failed again

    // Room again: the next pause writes it.
    fs::remove(dir_ / "Vantory");
    scheduler.advance(RetryTimer::longestPause);
    scheduler.runBackground();
    EXPECT_EQ(told.back(), Result::written);
    EXPECT_TRUE(settings.unsavedKeys().empty());
    EXPECT_EQ(JsonSettings(file_).value("triggerMode"), SettingValue(std::string("hold")));

    // Failing again, then written by the next change along with it.
    fs::remove_all(dir_ / "Vantory");
    std::ofstream(dir_ / "Vantory") << "in the way";
    settings.setBool("hapticsEnabled", false);
    scheduler.runBackground();
    EXPECT_EQ(told.back(), Result::failed);
    fs::remove(dir_ / "Vantory");
    settings.setNumber("ratio", 0.5);
    scheduler.runBackground();
    EXPECT_EQ(told.back(), Result::written);
    JsonSettings other(file_);
    EXPECT_EQ(other.value("hapticsEnabled"), SettingValue(false));
    EXPECT_EQ(other.value("ratio"), SettingValue(0.5));
    other.setString("triggerMode", "click"); // the other instance's later change

    // Failing at the end: tried once more there; the earlier file stays whole, and stderr says
    // what is not saved.
    fs::rename(dir_ / "Vantory", dir_ / "kept");
    std::ofstream(dir_ / "Vantory") << "in the way";
    settings.setBool("showDesktopGhostPreview", false);
    scheduler.runBackground();
    ::testing::internal::CaptureStderr();
    settings.finishWrites();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("showDesktopGhostPreview"), std::string::npos) << said;
    EXPECT_NE(said.find("not saved"), std::string::npos) << said;
    EXPECT_EQ(told.back(), Result::failed);
    fs::remove(dir_ / "Vantory");
    fs::rename(dir_ / "kept", dir_ / "Vantory");
    JsonSettings kept(file_);
    EXPECT_EQ(kept.value("triggerMode"), SettingValue(std::string("click")));
    EXPECT_EQ(kept.value("showDesktopGhostPreview"), std::nullopt);

    // Space back at the end: the failed change is written there.
    settings.setBool("hideOtherAppsOnApply", false);
    EXPECT_EQ(told.back(), Result::written);
    JsonSettings last(file_);
    EXPECT_EQ(last.value("showDesktopGhostPreview"), SettingValue(false));
    EXPECT_EQ(last.value("triggerMode"), SettingValue(std::string("click")));
}

// A pipe, a device or a huge file where the settings are looked for: nothing blocks, nothing is
// read, and nothing is written over it; a file nested too deep to print is set aside like any
// file that does not parse.
TEST_F(JsonSettingsTest, ASettingsFileThatIsNoRegularFileIsLeftAloneWithoutBlocking) {
    fs::create_directories(file_.parent_path());
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    {
        JsonSettings settings(file_);
        std::vector<SettingsWriteOutcome> told;
        settings.onWriteFinished([&](const SettingsWriteOutcome& o) { told.push_back(o); });
        settings.setBool("hapticsEnabled", false);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].result, SettingsWriteOutcome::Result::unreadable);
        EXPECT_EQ(told[0].error, RegularFileError::notRegular);
        EXPECT_EQ(told[0].file, file_.string());
    }
    EXPECT_EQ(fs::status(file_).type(), fs::file_type::fifo);
    fs::remove(file_);

    writeFile(R"({"triggerMode": "hold", "deep": )" + std::string(100'000, '[') +
              std::string(100'000, ']') + "}");
    JsonSettings settings(file_);
    EXPECT_EQ(settings.value("triggerMode"), std::nullopt);
    settings.setBool("hapticsEnabled", true);
    EXPECT_TRUE(fs::exists(fs::path(file_).concat(".unreadable")));
    EXPECT_EQ(JsonSettings(file_).value("hapticsEnabled"), SettingValue(true));
}

// Temporary files that killed writes left beside the settings go at the next start, unless
// another instance is writing.
TEST_F(JsonSettingsTest, TemporaryFilesOfKilledWritesAreRemovedAtStart) {
    writeFile(R"({"triggerMode": "hold"})");
    const fs::path abandoned = file_.parent_path() / ".settings.json.Qx81Lm";
    std::ofstream(abandoned) << "{\"trig";
    {
        const auto writing =
            FileLock::onFile(file_.parent_path() / ".settings.lock", FileLock::Wait::no);
        JsonSettings settings(file_);
        EXPECT_TRUE(fs::exists(abandoned));
    }
    JsonSettings settings(file_);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(settings.value("triggerMode"), SettingValue(std::string("hold")));
}

TEST(LinuxBrowserDataFolders, UseTheLinuxFolders) {
    LinuxBrowserDataFolders folders("/home/ann/.config");
    const std::pair<ChromiumBrowserKind, const char*> cases[] = {
        {ChromiumBrowserKind::chrome, "/home/ann/.config/google-chrome"},
        {ChromiumBrowserKind::chromeBeta, "/home/ann/.config/google-chrome-beta"},
        {ChromiumBrowserKind::chromeCanary, "/home/ann/.config/google-chrome-canary"},
        {ChromiumBrowserKind::brave, "/home/ann/.config/BraveSoftware/Brave-Browser"},
        {ChromiumBrowserKind::edge, "/home/ann/.config/microsoft-edge"},
        {ChromiumBrowserKind::vivaldi, "/home/ann/.config/vivaldi"},
        {ChromiumBrowserKind::chromium, "/home/ann/.config/chromium"},
    };
    for (const auto& [kind, folder] : cases)
        EXPECT_EQ(folders.dataFolder(kind), folder);
}

TEST(LinuxFolderBookmarks, BookmarkIsTheFolderWhileItExists) {
    LinuxFolderBookmarks bookmarks;
    const fs::path dir =
        fs::temp_directory_path() / ("vantory-bookmark-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto mark = bookmarks.createBookmark(dir.string());
    ASSERT_TRUE(mark);
    EXPECT_EQ(bookmarks.resolveBookmark(*mark), (ResolvedFolderBookmark{dir.string(), false}));
    EXPECT_FALSE(bookmarks.createBookmark("relative/folder"));
    fs::remove_all(dir);
    EXPECT_EQ(bookmarks.resolveBookmark(*mark), std::nullopt);
}

} // namespace
} // namespace vantory
