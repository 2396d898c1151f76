// Staging folders of packs: listed in a ledger while they exist, so that a run that ended without
// removing them (a crash, a kill) has them removed by the next one, and nothing else.

#include "app/PackPlacement.h"
#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

// The entry dated a minute ago.
void listedByAnEarlierRun(const fs::path& entry) {
    const struct timespec minuteAgo = {::time(nullptr) - 60, 0};
    const struct timespec times[2] = {minuteAgo, minuteAgo};
    ::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class PackPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantory-placement-XXXXXX";
        root = mkdtemp(pattern);
        ledger = root / "data" / "Staging";
        fs::create_directories(root / "drop");
    }
    void TearDown() override { fs::remove_all(root); }

    // A staging folder with a partial file, as a killed pack leaves it, and its ledger entry.
    fs::path abandoned(const std::string& folderName, const std::string& entryName) {
        const fs::path folder = root / "drop" / folderName;
        fs::create_directories(folder);
        std::ofstream(folder / "archive.zip.Xa1b2c") << "partial";
        fs::create_directories(ledger);
        fs::create_symlink(folder, ledger / entryName);
        listedByAnEarlierRun(ledger / entryName);
        return folder;
    }

    fs::path root;
    fs::path ledger;
};

} // namespace

TEST_F(PackPlacementTest, AScratchFolderIsListedWhileItExists) {
    fs::path path;
    {
        auto scratch = packing::ScratchFolder::create(root / "drop", "zip", ledger);
        ASSERT_TRUE(scratch);
        path = scratch->path();
        EXPECT_TRUE(path.filename().string().starts_with(".vantory-zip-"));
        ASSERT_EQ(std::distance(fs::directory_iterator(ledger), fs::directory_iterator()), 1);
        EXPECT_EQ(fs::read_symlink(fs::directory_iterator(ledger)->path()), path);
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(ledger));
}

TEST_F(PackPlacementTest, TheNextRunRemovesOnlyWhatItsLedgerListsAndNamesAsItsOwn) {
    const std::string id = Uuid::random().toString();
    const fs::path ours = abandoned(".vantory-zip-" + id, id);
    // Entries that do not match their folder's name, or folders not named as ours, stay.
    const std::string other = Uuid::random().toString();
    const fs::path mismatched = abandoned(".vantory-zip-" + Uuid::random().toString(), other);
    const std::string third = Uuid::random().toString();
    const fs::path foreign = abandoned("Photos-" + third, third);
    // A folder of our name that is a link: what it points to is the user's.
    const std::string fourth = Uuid::random().toString();
    fs::create_directories(root / "precious");
    std::ofstream(root / "precious" / "keep.txt") << "keep";
    fs::create_directory_symlink(root / "precious", root / "drop" / (".vantory-zip-" + fourth));
    fs::create_symlink(root / "drop" / (".vantory-zip-" + fourth), ledger / fourth);
    listedByAnEarlierRun(ledger / fourth);

    // A pack of this run, listed after it started: still at work.
    const auto since = std::chrono::system_clock::now();
    auto running = packing::ScratchFolder::create(root / "drop", "zip", ledger);
    ASSERT_TRUE(running);

    packing::removeAbandonedScratchFolders(ledger, since);
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(mismatched / "archive.zip.Xa1b2c"));
    EXPECT_TRUE(fs::exists(foreign / "archive.zip.Xa1b2c"));
    EXPECT_TRUE(fs::exists(root / "precious" / "keep.txt"));
    EXPECT_TRUE(fs::exists(running->path()));
    // Only the running pack's entry is left.
    ASSERT_EQ(std::distance(fs::directory_iterator(ledger), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::read_symlink(fs::directory_iterator(ledger)->path()), running->path());
}
