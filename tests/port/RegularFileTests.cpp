#include "port/FileWriteLock.h"
#include "port/ManualScheduler.h"
#include "port/RegularFile.h"
#include "port/RetryTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdlib.h>
#include <sys/stat.h>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantory-regular-XXXXXX";
        root = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(root / name, std::ios::binary) << bytes;
        return root / name;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path root;
};

} // namespace

// Whatever stands at the path, the read returns at once: only a regular file within the limit
// gives bytes. A pipe with no writer would block an ordinary open for ever.
TEST_F(RegularFileTest, OnlyARegularFileOfASaneSizeIsRead) {
    write("small", "hello");
    write("large", std::string(100, 'x'));
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_directory(root / "folder");
    fs::create_symlink(root / "small", root / "link");
    const struct {
        fs::path path;
        std::string bytes;
        std::error_code error;
    } cases[] = {
        {root / "small", "hello", {}},
        {root / "link", "hello", {}},
        {root / "large", "", RegularFileError::tooLarge},
        {root / "pipe", "", RegularFileError::notRegular},
        {"/dev/zero", "", RegularFileError::notRegular},
        {root / "folder", "", std::make_error_code(std::errc::is_a_directory)},
        {root / "missing", "", std::make_error_code(std::errc::no_such_file_or_directory)},
        {root / "small" / "below", "", std::make_error_code(std::errc::not_a_directory)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto read = readRegularFile(c.path, 64);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.error, c.error);
    }
    EXPECT_EQ(make_error_code(RegularFileError::notRegular).message(), "not a regular file");

    auto file = RegularFile::open(root / "large", 1000);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.size(), 100);
    EXPECT_EQ(file.readTail(7), std::string(7, 'x'));
    EXPECT_FALSE(RegularFile::open(root / "pipe", 1000));
}

// Temporary files of killed writes go only while the lock is held, and only the names an atomic
// write of that file gives; a lock another holder has is not taken without waiting.
TEST_F(RegularFileTest, AbandonedTemporariesAreRemovedUnderTheLock) {
    const fs::path file = write("workspaces.json", "[]");
    write(".workspaces.json.Ab12Cd", "half");
    write(".workspaces.json.keep", "other");
    write(".settings.json.Ab12Cd", "another file's");
    write("workspaces.json.Ab12Cd", "not hidden");
    fs::create_directory(root / ".workspaces.json.Zz99Yy");
    {
        const FileWriteLock other(root / ".lock");
        ASSERT_TRUE(other.held());
        const FileWriteLock mine(root / ".lock", FileWriteLock::Wait::no);
        EXPECT_FALSE(mine.held());
    }
    const FileWriteLock mine(root / ".lock", FileWriteLock::Wait::no);
    ASSERT_TRUE(mine.held());
    removeAbandonedTemporaries(file);
    EXPECT_EQ(names(), (std::vector<std::string>{".lock", ".settings.json.Ab12Cd",
                                                 ".workspaces.json.Zz99Yy", ".workspaces.json.keep",
                                                 "workspaces.json", "workspaces.json.Ab12Cd"}));
}

// Pauses double up to the longest; a success ends the series; nothing waits when nothing failed.
TEST(RetryTimer, WaitsLongerAfterEachFailureAndStopsOnSuccess) {
    ManualScheduler scheduler;
    int retries = 0;
    RetryTimer retry(scheduler, [&] { ++retries; });
    EXPECT_FALSE(retry.waiting());
    std::vector<double> pauses;
    for (int i = 0; i < 7; ++i) {
        pauses.push_back(retry.nextPause().count());
        retry.failed();
        retry.failed(); // a second failure while one waits sets no second timer
        scheduler.advance(retry.nextPause()); // more than the pause set
        EXPECT_EQ(retries, i + 1);
    }
    EXPECT_EQ(pauses, (std::vector<double>{2, 4, 8, 16, 32, 60, 60}));
    retry.failed();
    retry.succeeded();
    EXPECT_FALSE(retry.waiting());
    scheduler.advance(Seconds(120));
    EXPECT_EQ(retries, 7);
    EXPECT_EQ(retry.nextPause().count(), 2);
}
