// Staging folders of packs: each run lists its own while they exist and holds its list as long as
// it lives, so that the next start removes what a run that ended without removing them (a crash,
// a kill) left, however recently it ended, and nothing else: not another folder, not the packs of
// a run still at work.

#include "app/PackPlacement.h"
#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

class PackPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantory-placement-XXXXXX";
        root = mkdtemp(pattern);
        ledger = root / "data" / "Staging";
        fs::create_directories(root / "drop");
    }
    void TearDown() override { fs::remove_all(root); }

    // A staging folder with a partial file, listed as a run that is over left it: nobody holds
    // its list.
    fs::path abandoned(const std::string& folderName, const std::string& entryName) {
        const fs::path folder = root / "drop" / folderName;
        fs::create_directories(folder);
        std::ofstream(folder / "archive.zip.Xa1b2c") << "partial";
        const fs::path list = ledger / Uuid::random().toString();
        fs::create_directories(list);
        fs::create_symlink(folder, list / entryName);
        return folder;
    }
    static std::set<std::string> names(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.insert(e.path().filename().string());
        return out;
    }

    fs::path root;
    fs::path ledger;
};

} // namespace

TEST_F(PackPlacementTest, AScratchFolderIsListedWhileItExists) {
    fs::path path;
    {
        auto run = packing::StagingLedger::open(ledger);
        ASSERT_TRUE(run);
        {
            auto scratch = packing::ScratchFolder::create(root / "drop", "zip", run->entries());
            ASSERT_TRUE(scratch);
            path = scratch->path();
            EXPECT_TRUE(path.filename().string().starts_with(".vantory-zip-"));
            ASSERT_EQ(names(run->entries()).size(), 1u);
            EXPECT_EQ(fs::read_symlink(fs::directory_iterator(run->entries())->path()), path);
        }
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(fs::is_empty(run->entries()));
    }
    // The run's list goes with the run.
    EXPECT_TRUE(fs::is_empty(ledger));
}

// kill -9 in the middle of a pack, and a start right after it.
TEST_F(PackPlacementTest, AStartRightAfterAKillRemovesTheKilledPacksStaging) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto run = packing::StagingLedger::open(ledger);
        auto scratch = run ? packing::ScratchFolder::create(root / "drop", "zip", run->entries())
                           : std::nullopt;
        if (scratch) std::ofstream(scratch->path() / "archive.zip.Xa1b2c") << "partial";
        ::kill(::getpid(), SIGKILL);
        std::_Exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(names(root / "drop").size(), 1u) << "the killed pack left no staging folder";

    auto next = packing::StagingLedger::open(ledger);
    ASSERT_TRUE(next);
    next->removeAbandoned();
    EXPECT_TRUE(fs::is_empty(root / "drop"));
    EXPECT_EQ(names(ledger), (std::set<std::string>{next->entries().filename().string()}));
}

TEST_F(PackPlacementTest, OnlyWhatRunsThatAreOverListedAndNamedAsTheirsIsRemoved) {
    const std::string id = Uuid::random().toString();
    const fs::path ours = abandoned(".vantory-zip-" + id, id);
    // Entries that do not match their folder's name, or folders not named as ours, stay.
    const fs::path mismatched =
        abandoned(".vantory-zip-" + Uuid::random().toString(), Uuid::random().toString());
    const std::string third = Uuid::random().toString();
    const fs::path foreign = abandoned("Photos-" + third, third);
    // A folder of our name that is a link: what it points to is the user's.
    const std::string fourth = Uuid::random().toString();
    fs::create_directories(root / "precious");
    std::ofstream(root / "precious" / "keep.txt") << "keep";
    const fs::path linked = root / "drop" / (".vantory-zip-" + fourth);
    fs::create_directory_symlink(root / "precious", linked);
    fs::create_directories(ledger / "ended");
    fs::create_symlink(linked, ledger / "ended" / fourth);

    // Packs still at work: another instance's that shares the data folder, and this run's.
    auto other = packing::StagingLedger::open(ledger);
    ASSERT_TRUE(other);
    auto othersPack = packing::ScratchFolder::create(root / "drop", "zip", other->entries());
    auto run = packing::StagingLedger::open(ledger);
    ASSERT_TRUE(run);
    auto running = packing::ScratchFolder::create(root / "drop", "pack", run->entries());
    ASSERT_TRUE(othersPack && running);

    run->removeAbandoned();
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(mismatched / "archive.zip.Xa1b2c"));
    EXPECT_TRUE(fs::exists(foreign / "archive.zip.Xa1b2c"));
    EXPECT_TRUE(fs::exists(root / "precious" / "keep.txt"));
    EXPECT_TRUE(fs::exists(othersPack->path()));
    EXPECT_TRUE(fs::exists(running->path()));
    // Only the lists of the runs at work are left, each naming its pack.
    EXPECT_EQ(names(ledger), (std::set<std::string>{other->entries().filename().string(),
                                                    run->entries().filename().string()}));
    EXPECT_EQ(names(run->entries()).size(), 1u);
    EXPECT_EQ(names(other->entries()).size(), 1u);
}
