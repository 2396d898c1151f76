/*
 * Checks writeFileAtomically on real files: contents and mode after a write, links that must
 * survive it, and what remains after a failure. The function returns an error that tests false on
 * success, hence the EXPECT_FALSE around writes that should work. Each test gets a fresh folder,
 * and listing the names in it is how a forgotten temporary file would show up.
 */
#include "port/AtomicFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantory-atomic-XXXXXX";
        root = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(root); }

    // A file that can't be opened reads as an empty string.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        // Keeps only the permission bits: a regular file with st_mode 0100600 gives 0600. For a
        // missing file the zeroed struct gives 0.
        return st.st_mode & 0777;
    }
    std::vector<std::string> names(const fs::path& folder) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        // Directory order is unspecified, so sort before comparing. Hidden files are listed too.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root;
};

} // namespace

TEST_F(AtomicFileTest, ReplacesTheFileWithItsFinalModeAndLeavesNoTemporaryFile) {
    const fs::path file = root / "settings.json";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0644);
    // The old file had mode 0644, so 0600 afterwards shows that the mode comes from the argument
    // and is not taken over from the file replaced.
    EXPECT_FALSE(writeFileAtomically(file, "new", 0600));
    EXPECT_EQ(read(file), "new");
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_FALSE(writeFileAtomically(root / "script.sh", "#!/bin/sh\n", 0700));
    EXPECT_EQ(mode(root / "script.sh"), 0700u);
    EXPECT_EQ(names(root), (std::vector<std::string>{"script.sh", "settings.json"}));
}

TEST_F(AtomicFileTest, ALinkKeepsPointingAtTheReplacedFile) {
    // Absolute and relative links, a chain of two, and a link whose file does not exist yet.
    fs::create_directories(root / "dotfiles");
    std::ofstream(root / "dotfiles" / "real.json") << "old";
    fs::create_symlink(root / "dotfiles" / "real.json", root / "absolute.json");
    // A relative target counts from the folder of the link, not from the working directory of the
    // process.
    fs::create_symlink("dotfiles/real.json", root / "relative.json");
    fs::create_symlink("relative.json", root / "chain.json");
    fs::create_symlink("dotfiles/later.json", root / "dangling.json");
    // Each round writes the link's own name, so a write that missed the real file would leave the
    // previous round's text and fail.
    for (const char* link : {"absolute.json", "relative.json", "chain.json"}) {
        EXPECT_FALSE(writeFileAtomically(root / link, link, 0600)) << link;
        EXPECT_TRUE(fs::is_symlink(root / link)) << link;
        EXPECT_EQ(read(root / "dotfiles" / "real.json"), link);
    }
    // The link's target doesn't exist yet: it must be created in dotfiles, with the link left in
    // place.
    EXPECT_FALSE(writeFileAtomically(root / "dangling.json", "made", 0600));
    EXPECT_TRUE(fs::is_symlink(root / "dangling.json"));
    EXPECT_EQ(read(root / "dotfiles" / "later.json"), "made");
    EXPECT_EQ(names(root / "dotfiles"), (std::vector<std::string>{"later.json", "real.json"}));
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheFileAndNoTemporaryBehind) {
    // A folder where the file should be: the rename fails, even for root.
    fs::create_directories(root / "taken.json" / "inside");
    // A rename can't put a file in place of a folder, so the error comes at the last step, when a
    // temporary file may already have been written and has to be cleaned up.
    const auto error = writeFileAtomically(root / "taken.json", "bytes", 0600);
    EXPECT_TRUE(error);
    EXPECT_TRUE(fs::is_directory(root / "taken.json"));
    EXPECT_EQ(names(root), (std::vector<std::string>{"taken.json"}));
    // A file where the folder should be.
    std::ofstream(root / "plain") << "x";
    EXPECT_EQ(writeFileAtomically(root / "plain" / "file", "bytes", 0600),
              std::make_error_code(std::errc::not_a_directory));
}
