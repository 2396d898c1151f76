/*
 * Runs LibzipArchiver on real files in a temporary folder and checks both its report and the
 * archive it leaves. Each test writes its sources under root, passes writeZip pairs of source path
 * and entry name, and compares the outcome: whether an archive was written, and one flag per item
 * in the order given. The contents are then read back with libzip directly, so the archiver is not
 * checked by its own code.
 */
#include "linux/LibzipArchiver.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

// Entry name → contents ("<dir>" for folders, "-> target" for links), read back with libzip.
std::map<std::string, std::string> readBack(const fs::path& archive) {
    std::map<std::string, std::string> out;
    int error = 0;
    // ZIP_CHECKCONS makes the open fail on an inconsistent archive. The map is then empty and
    // doesn't match any expected contents.
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        std::string name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
        zip_uint8_t os = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &os, &attributes);
        // A trailing slash marks a folder entry, which has no data to read.
        if (name.ends_with('/')) {
            out[name] = "<dir>";
            continue;
        }
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        std::string data;
        char buffer[4096];
        // zip_fread gives 0 at the end and -1 on an error, and both stop the loop. An entry that
        // can't be opened comes out as an empty string.
        for (zip_int64_t n; f && (n = zip_fread(f, buffer, sizeof buffer)) > 0;)
            data.append(buffer, static_cast<std::size_t>(n));
        if (f) zip_fclose(f);
        // For entries made on Unix the file mode sits in the upper 16 bits: 0xA1FF0000 shifted
        // down is octal 120777, a symbolic link. The data of such an entry is the link's target.
        out[name] = S_ISLNK(attributes >> 16) ? "-> " + data : data;
    }
    zip_close(za);
    return out;
}

class ArchiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantory-zip-test-XXXXXX";
        root = mkdtemp(pattern);
    }
    void TearDown() override {
        ::chmod((root / "tree/locked.txt").c_str(), 0600);
        fs::remove_all(root);
    }
    fs::path write(const fs::path& relative, const std::string& data) {
        fs::path p = root / relative;
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the data is in the file
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << data;
        return p;
    }
    fs::path root;
    LibzipArchiver archiver;
};

} // namespace

TEST_F(ArchiverTest, FoldersGoInWhole) {
    write("tree/Docs/a.txt", "alpha");
    // Larger than the 4096-byte buffer of readBack, so it takes at least 25 reads to get back.
    write("tree/Docs/sub/b.txt", std::string(100'000, 'b'));
    // No file inside implies this folder, so it survives only if it gets an entry of its own.
    fs::create_directories(root / "tree/Docs/empty");
    // Expected back as a link to "a.txt"; following it would store "alpha" a second time.
    fs::create_symlink("a.txt", root / "tree/Docs/link");
    auto zip = root / "out.zip";
    auto outcome = archiver.writeZip({{root / "tree/Docs", "Docs"}}, zip);
    EXPECT_EQ(outcome, (ArchiveOutcome{true, {true}}));
    EXPECT_EQ(readBack(zip), (std::map<std::string, std::string>{
                                 {"Docs/", "<dir>"},
                                 {"Docs/a.txt", "alpha"},
                                 {"Docs/empty/", "<dir>"},
                                 {"Docs/link", "-> a.txt"},
                                 {"Docs/sub/", "<dir>"},
                                 {"Docs/sub/b.txt", std::string(100'000, 'b')},
                             }));
}

TEST_F(ArchiverTest, ItemsGoInUnderTheNamesGivenAndUnreadableOnesAreLeftOut) {
    auto one = write("tree/one/notes.txt", "first");
    auto two = write("tree/two/notes.txt", "second");
    auto dash = write("tree/-rf", "dash");
    // Has the same file name as the archive but lies in tree/, so it is an ordinary source and
    // must go in.
    auto self = write("tree/Pivora-Archive.zip", "not a zip");
    auto locked = write("tree/locked.txt", "secret");
    ::chmod(locked.c_str(), 0);
    // Root reads files whatever their mode, so whether the locked file goes in depends on who runs
    // the test.
    const bool canReadAnything = ::geteuid() == 0;
    auto zip = root / "Pivora-Archive.zip";
    auto outcome = archiver.writeZip({{one, "notes.txt"},
                                      {two, "notes 2.txt"},
                                      {dash, "-rf"},
                                      {self, "Pivora-Archive.zip"},
                                      {locked, "locked.txt"},
                                      {root / "tree/missing", "missing"}},
                                     zip);
    EXPECT_TRUE(outcome.written);
    // The flags follow the order of the items, and a source that can't be read costs only its own
    // entry.
    EXPECT_EQ(outcome.added, (std::vector<bool>{true, true, true, true, canReadAnything, false}));
    std::map<std::string, std::string> expected{{"notes.txt", "first"},
                                                {"notes 2.txt", "second"},
                                                {"-rf", "dash"},
                                                {"Pivora-Archive.zip", "not a zip"}};
    if (canReadAnything) expected["locked.txt"] = "secret";
    EXPECT_EQ(readBack(zip), expected);
}

TEST_F(ArchiverTest, NothingIsWrittenWhenNothingCanBeAdded) {
    auto zip = root / "out.zip";
    auto outcome = archiver.writeZip({{root / "missing", "missing"}}, zip);
    EXPECT_EQ(outcome, (ArchiveOutcome{false, {false}}));
    EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ArchiverTest, AnExistingDestinationIsNeverReplaced) {
    auto zip = write("out.zip", "keep me");
    auto outcome = archiver.writeZip({{write("a.txt", "a"), "a.txt"}}, zip);
    EXPECT_FALSE(outcome.written);
    std::ifstream in(zip);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

TEST_F(ArchiverTest, ACancelledArchiverWritesNothing) {
    const auto a = write("a.txt", std::string(100'000, 'a'));
    // A local archiver hides the one in the fixture, so the cancelled state stays with this
    // object. The cancel comes before writeZip and must still hold for it.
    LibzipArchiver archiver;
    archiver.cancel();
    const auto outcome = archiver.writeZip({{a, "a.txt"}}, root / "out.zip");
    EXPECT_FALSE(outcome.written);
    EXPECT_FALSE(fs::exists(root / "out.zip"));
    // Counts the entries directly in root: only a.txt may be there, so a partial or temporary
    // archive would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1)
        << "nothing but the source is left";
}

TEST_F(ArchiverTest, TopLevelNamesThatWouldClimbOutAreRefused) {
    const auto a = write("a.txt", "a");
    // The last name goes into x, back out, and then one level above the top. A refused name costs
    // only its own item; ok.txt still goes in.
    for (const char* name : {"", ".", "..", "../a.txt", "x/../../a.txt"}) {
        SCOPED_TRACE(name);
        LibzipArchiver archiver;
        const auto outcome = archiver.writeZip({{a, name}, {a, "ok.txt"}}, root / "out.zip");
        EXPECT_EQ(outcome.added, (std::vector<bool>{false, true}));
        EXPECT_EQ(readBack(root / "out.zip"),
                  (std::map<std::string, std::string>{{"ok.txt", "a"}}));
        // writeZip doesn't replace an existing file, so the next round needs the destination gone.
        fs::remove(root / "out.zip");
    }
}
