#include "linux/JsonSettings.h"
#include "linux/LinuxBrowserDataFolders.h"
#include "linux/LinuxFolderBookmarks.h"
#include "tests/support/DeferredScheduler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
    // No temporary files are left beside the settings.
    int files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(file_.parent_path()))
        ++files;
    EXPECT_EQ(files, 1);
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
