#include "port/AtomicFile.h"
#include "port/FileLock.h"
#include "port/FileSystem.h"
#include "port/ManualScheduler.h"
#include "port/RegularFile.h"
#include "port/RetryTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
// write of that file gives.
TEST_F(RegularFileTest, AbandonedTemporariesAreRemovedUnderTheLock) {
    const fs::path file = write("workspaces.json", "[]");
    write(".workspaces.json.Ab12Cd", "half");
    write(".workspaces.json.keep", "other");
    write(".settings.json.Ab12Cd", "another file's");
    write("workspaces.json.Ab12Cd", "not hidden");
    fs::create_directory(root / ".workspaces.json.Zz99Yy");
    const auto mine = FileLock::onFile(root / ".lock", FileLock::Wait::no);
    ASSERT_TRUE(mine.held());
    removeAbandonedTemporaries(file);
    EXPECT_EQ(names(), (std::vector<std::string>{".lock", ".settings.json.Ab12Cd",
                                                 ".workspaces.json.Zz99Yy", ".workspaces.json.keep",
                                                 "workspaces.json", "workspaces.json.Ab12Cd"}));
}

// A lock another holder has is busy, one that cannot be taken at all is not (the shield's record
// then counts as this run's own); letting go, moving or giving up a lock frees it for the next.
TEST_F(RegularFileTest, ALockIsHeldBusyOrUnavailable) {
    fs::create_directory(root / "list");
    write("file", "");
    fs::create_symlink(root / "list", root / "linked-list");
    fs::create_symlink(root / "lock-target", root / "linked.lock");
    const auto held = FileLock::onFile(root / "held.lock", FileLock::Wait::no);
    const auto heldList = FileLock::onFolder(root / "list");
    ASSERT_TRUE(held.held());
    ASSERT_TRUE(heldList.held());
    enum class State { held, busy, unavailable };
    const struct {
        const char* name;
        FileLock lock;
        State state;
    } cases[] = {
        {"new lock file", FileLock::onFile(root / "new.lock", FileLock::Wait::no), State::held},
        {"held lock file", FileLock::onFile(root / "held.lock", FileLock::Wait::no), State::busy},
        {"held folder", FileLock::onFolder(root / "list"), State::busy},
        {"link to a folder", FileLock::onFolder(root / "linked-list"), State::unavailable},
        {"link as lock file", FileLock::onFile(root / "linked.lock", FileLock::Wait::no),
         State::unavailable},
        {"file as folder", FileLock::onFolder(root / "file"), State::unavailable},
        {"missing folder", FileLock::onFolder(root / "gone"), State::unavailable},
        {"no folder for the file", FileLock::onFile(root / "gone" / "x.lock", FileLock::Wait::no),
         State::unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lock.held(), c.state == State::held);
        EXPECT_EQ(c.lock.busy(), c.state == State::busy);
    }
    EXPECT_FALSE(fs::exists(root / "lock-target")); // the link was not followed

    auto first = FileLock::onFile(root / "moved.lock", FileLock::Wait::no);
    FileLock second = std::move(first);
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(second.held());
    EXPECT_TRUE(FileLock::onFile(root / "moved.lock", FileLock::Wait::no).busy());
    second = FileLock::onFile(root / "other.lock", FileLock::Wait::no);
    EXPECT_TRUE(FileLock::onFile(root / "moved.lock", FileLock::Wait::no).held());
    // Waiting is for another holder only: a free lock is taken at once.
    EXPECT_TRUE(FileLock::onFile(root / "moved.lock", FileLock::Wait::briefly).held());
}

// Whatever already stands at the name (a pipe, a link, a file) is kept and never opened or
// followed; only what is the user's own and of the type asked for counts as theirs.
TEST_F(RegularFileTest, FileHelpersNeverReplaceOrFollow) {
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    const fs::path kept = write("kept", "bytes");
    fs::create_symlink(root / "target", root / "link");
    const struct {
        fs::path path;
        std::error_code error;
    } files[] = {
        {root / "new", {}},
        {root / "pipe", std::make_error_code(std::errc::file_exists)},
        {root / "link", std::make_error_code(std::errc::file_exists)},
        {kept, std::make_error_code(std::errc::file_exists)},
    };
    for (const auto& c : files)
        EXPECT_EQ(makeEmptyFile(c.path), c.error) << c.path;
    EXPECT_FALSE(fs::exists(root / "target"));
    EXPECT_EQ(readRegularFile(kept, 64).bytes, "bytes");

    EXPECT_EQ(makePrivateFolder(root / "private"), std::error_code());
    EXPECT_EQ(fs::status(root / "private").permissions(), fs::perms::owner_all);
    EXPECT_EQ(makePrivateFolder(root / "private"), std::make_error_code(std::errc::file_exists));

    const fs::path moving = write("moving", "new");
    EXPECT_EQ(moveWithoutReplacing(moving, kept), std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(readRegularFile(kept, 64).bytes, "bytes");
    EXPECT_EQ(moveWithoutReplacing(moving, root / "moved"), std::error_code());
    EXPECT_FALSE(fs::exists(moving));

    fs::create_directory_symlink(root / "private", root / "private-link");
    const struct {
        fs::path path;
        fs::file_type type;
        bool own;
    } entries[] = {
        {root / "private", fs::file_type::directory, true},
        {root / "private", fs::file_type::regular, false},
        {root / "private-link", fs::file_type::directory, false},
        {kept, fs::file_type::regular, true},
        {root / "pipe", fs::file_type::regular, false},
        {"/", fs::file_type::directory, ::getuid() == 0},
        {root / "gone", fs::file_type::regular, false},
    };
    for (const auto& c : entries)
        EXPECT_EQ(isOwnEntry(c.path, c.type), c.own) << c.path;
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
