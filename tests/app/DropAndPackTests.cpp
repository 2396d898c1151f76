/*
 * Runs the engine's quick drop on real files in a folder under the fixture's root, then checks
 * what appears on disk, in the toasts, in the reveal list and in the haptics count. A lone PNG,
 * WebP or JPEG goes to the codec, while a folder, a TIFF or several items go to the archiver. Both
 * are test doubles that record their input and can be told to fail, until the last test swaps in
 * the libzip archiver and reads its zips back. Work passes through the scheduler, so results can
 * be checked only after it has been run until idle.
 */
#include "tests/app/TacticalTestSupport.h"

#include "core/Uuid.h"
#include "linux/LibzipArchiver.h"

#include <zip.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace vantory;
using namespace vantory::testing;
namespace fs = std::filesystem;

namespace {

class DropAndPackTest : public TacticalTest {
protected:
    void SetUp() override {
        TacticalTest::SetUp();
        drop = root / "drop";
        fs::create_directories(drop);
    }
    // Parent folders are made on demand, so "b/c.png" works as an argument. The stream is a
    // temporary that closes at the end of its statement, so the full size is on disk before the
    // path is returned.
    fs::path file(const fs::path& relative, std::size_t bytes = 10) {
        fs::path path = drop / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    // Draining the scheduler makes the drop look synchronous: when this returns, files, toasts and
    // reveals can be checked at once.
    void pack(std::vector<fs::path> items) {
        engine->quickDrop(std::move(items));
        scheduler.runUntilIdle();
    }
    // Lists one level only, but includes dot names, so a staging folder left behind makes an exact
    // comparison fail.
    static std::set<std::string> names(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.insert(e.path().filename().string());
        return out;
    }
    // A file that cannot be opened reads as an empty string, so a missing result shows up as a
    // mismatch and not as an exception.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path drop;
};

} // namespace

TEST_F(DropAndPackTest, OneImageIsReencodedBesideItWithoutReplacingAnything) {
    auto photo = file("Photo.PNG", 2'000'000);
    // Takes the first-choice result name, which forces the numbered one. Its 7 bytes differ from
    // the codec's output size, so an overwrite would show.
    file("Photo-packed.jpg", 7);
    // The saving in the toast follows from these sizes: 500,000 of 2,000,000 bytes is a quarter,
    // hence "Saved 75%". The sizes are shown in decimal units.
    codec.outputBytes = 500'000;
    pack({photo});
    EXPECT_EQ(names(drop),
              (std::set<std::string>{"Photo.PNG", "Photo-packed.jpg", "Photo-packed 2.jpg"}));
    EXPECT_EQ(fs::file_size(drop / "Photo-packed.jpg"), 7u) << "the older result is untouched";
    EXPECT_EQ(fs::file_size(drop / "Photo-packed 2.jpg"), 500'000u);
    EXPECT_EQ(codec.sources, (std::vector<fs::path>{photo}));
    EXPECT_EQ(reveal.revealed, (std::vector<fs::path>{drop / "Photo-packed 2.jpg"}));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(texts(toasts[0]), (std::vector<std::string>{
                                    "Image Packed", "Saved 75% \xC2\xB7 2 MB \xE2\x86\x92 500 KB",
                                    "arrow.down.doc.fill", "#F472B6"}));
    EXPECT_EQ(haptics(), 1u);
}

TEST_F(DropAndPackTest, AFailedStepLeavesNothingAndSaysWhy) {
    auto photo = file("a.webp");
    codec.fails = true;
    pack({photo});
    // Two text files take the archiver's path, so the codec failure still set from the first half
    // plays no part here.
    archiver.fails = true;
    pack({file("b.txt"), file("c.txt")});
    // An exact listing also rules out partial results and hidden scratch folders from both
    // failures.
    EXPECT_EQ(names(drop), (std::set<std::string>{"a.webp", "b.txt", "c.txt"}));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(texts(toasts[0]),
              (std::vector<std::string>{"Nothing Packed", "a.webp is not an image Pivora can read",
                                        "xmark", "#94A3B8"}));
    // A failed write names the folder, whereas a failed decode names the item.
    EXPECT_EQ(toasts[1].subtitle, "Could not write into drop");
    EXPECT_TRUE(reveal.revealed.empty());
    EXPECT_EQ(haptics(), 0u);
}

TEST_F(DropAndPackTest, AnUnwritableFolderLeavesNothingAndSaysSo) {
    // The image has to be written before the folder loses its write permission.
    auto photo = file("ro/a.png");
    ::chmod((drop / "ro").c_str(), 0500);
    pack({photo});
    ::chmod((drop / "ro").c_str(), 0700);
    // Root is not held back by permission bits, so the pack may succeed there and the checks apply
    // to other users only.
    if (::geteuid() != 0) {
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].subtitle, "Could not write into ro");
        EXPECT_EQ(names(drop / "ro"), (std::set<std::string>{"a.png"}));
    }
}

TEST_F(DropAndPackTest, NothingPackedSaysWhy) {
    // This flag hides the fixture's folder of the same name for the rest of the test, so paths
    // below start from the drop folder.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::vector<std::string> items;
        std::string subtitle;
    };
    // The lone byte E9 is not valid UTF-8, so the toast shows U+FFFD in its place. With several
    // items the subtitle gives a count and no names.
    const Case cases[] = {
        {"a FIFO", {"pipe"}, "pipe is not a file or folder"},
        {"a broken link", {"notes.txt"}, "notes.txt is a link to nothing"},
        {"a text file named like an image",
         {"fake.png"},
         "fake.png is not an image Pivora can read"},
        {"an unreadable file", {"locked.txt"}, "locked.txt could not be read"},
        {"a name that is not UTF-8", {"caf\xE9.txt"}, "caf\uFFFD.txt is a link to nothing"},
        {"several", {"pipe", "notes.txt"}, "None of the 2 items could be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Root can read a file of mode 0, so this case could not fail as expected.
        if (root && c.items.front() == "locked.txt") continue;
        fs::remove_all(drop);
        fs::create_directories(drop);
        // Opening a FIFO for reading normally waits for a writer, so a pack that opened it before
        // checking its kind could hang here.
        ASSERT_EQ(::mkfifo((drop / "pipe").c_str(), 0644), 0);
        // The target is never created, which leaves both links dangling.
        fs::create_symlink(drop / "gone", drop / "notes.txt");
        fs::create_symlink(drop / "gone", drop / "caf\xE9.txt");
        file("fake.png");
        ::chmod(file("locked.txt").c_str(), 0);
        toasts.clear();
        codec.fails = true; // as a decoder does with text
        std::vector<fs::path> items;
        for (const auto& name : c.items)
            items.push_back(drop / name);
        // Items that get as far as the archiver are refused there too, so no case can succeed by
        // that route.
        archiver.unreadable = {items.begin(), items.end()};
        pack(items);
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(texts(toasts[0]),
                  (std::vector<std::string>{"Nothing Packed", c.subtitle, "xmark", "#94A3B8"}));
        // Neither the haptics nor the reveals are reset between cases, so these checks also cover
        // the cases before.
        EXPECT_EQ(haptics(), 0u);
        EXPECT_TRUE(reveal.revealed.empty());
        ::chmod((drop / "locked.txt").c_str(), 0600);
    }
}

TEST_F(DropAndPackTest, ArchivesAreNamedAfterTheirItemsAndNeverReplaceOne) {
    struct Case {
        const char* what;
        // A trailing slash marks a folder to create; anything else becomes a small file.
        std::vector<fs::path> items; // relative to the drop folder
        std::vector<fs::path> existing;
        std::string archive;
        std::vector<std::string> entries;
    };
    // One item lends its name without the extension, even for a folder: "Notes.old" gives
    // "Notes.zip". Several items share a fixed name. Numbering starts at 2 and takes the first
    // free number, so with the plain name and " 2" taken the result is " 3". Clashing entry names
    // inside the archive are numbered the same way, before the extension.
    const std::vector<Case> cases{
        {"one folder", {"Notes.old/"}, {}, "Notes.zip", {"Notes.old"}},
        {"one tif", {"scan.tif"}, {}, "scan.zip", {"scan.tif"}},
        {"the source is named like the archive",
         {"Report.zip"},
         {},
         "Report 2.zip",
         {"Report.zip"}},
        {"two images", {"a.png", "b/c.png"}, {}, "Pivora-Archive.zip", {"a.png", "c.png"}},
        {"an archive of that name exists",
         {"x.txt", "y.txt"},
         {"Pivora-Archive.zip", "Pivora-Archive 2.zip"},
         "Pivora-Archive 3.zip",
         {"x.txt", "y.txt"}},
        {"same names from different folders",
         {"one/notes.txt", "two/notes.txt", "-n"},
         {},
         "Pivora-Archive.zip",
         {"notes.txt", "notes 2.txt", "-n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(drop);
        fs::create_directories(drop);
        archiver.calls.clear();
        toasts.clear();
        std::vector<fs::path> items;
        for (const auto& item : c.items) {
            if (item.string().ends_with('/'))
                fs::create_directories(drop / item);
            else
                file(item);
            // The trailing slash survives the join, so the engine is given a folder path whose
            // last component is empty.
            items.push_back(drop / item);
        }
        // Three bytes serve as a marker: a replaced archive would be caught by its size below.
        for (const auto& e : c.existing)
            file(e, 3);
        pack(items);
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(texts(toasts[0]), (std::vector<std::string>{"Archive Packed", c.archive,
                                                              "archivebox.fill", "#F472B6"}));
        ASSERT_EQ(archiver.calls.size(), 1u);
        std::vector<std::string> entries;
        for (const auto& item : archiver.calls[0])
            entries.push_back(item.entryName);
        EXPECT_EQ(entries, c.entries);
        // The archive belongs beside the first item, so "one/notes.txt" puts it in "one" even
        // though other items lie elsewhere.
        fs::path result = items.front().parent_path() / c.archive;
        // For a path ending in a slash, parent_path only drops the slash: "drop/Notes.old/" gives
        // "drop/Notes.old". A second call is needed to reach the folder that holds it.
        if (c.items.front().string().ends_with('/'))
            result = (drop / c.items.front()).parent_path().parent_path() / c.archive;
        EXPECT_TRUE(fs::is_regular_file(result));
        for (const auto& e : c.existing)
            EXPECT_EQ(fs::file_size(drop / e), 3u);
        for (const auto& name : names(result.parent_path()))
            EXPECT_FALSE(name.starts_with(".vantory-")) << "no scratch folder is left";
    }
}

TEST_F(DropAndPackTest, AnArchiveMissingItemsSaysHowManyWerePacked) {
    auto a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
    archiver.unreadable = {b};
    pack({a, b, c});
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].subtitle, "Pivora-Archive.zip \xC2\xB7 2 of 3 items packed");
    // The archiver double writes the entry names one per line in place of a zip, so the text shows
    // which items were packed and in what order.
    EXPECT_EQ(contents(drop / "Pivora-Archive.zip"), "a.txt\nc.txt\n");
}

TEST_F(DropAndPackTest, NothingDroppedAsksWithTheOpenPanel) {
    engine->quickDrop({});
    ASSERT_TRUE(openPanel.isOpen());
    EXPECT_EQ(openPanel.opened,
              (std::vector<OpenPanelOptions>{
                  {"Pack", true, true, true, "Choose Files or Folders to Pack"}}));
    // An empty answer stands for a cancelled panel and must end quietly, without a "Nothing
    // Packed" toast.
    openPanel.answer({});
    scheduler.runUntilIdle();
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(archiver.calls.empty());
    EXPECT_TRUE(codec.sources.empty());

    auto photo = file("p.jpg");
    engine->quickDrop({});
    // The chosen files take the same route as dropped ones, so a lone JPEG reaches the codec.
    openPanel.answer({photo});
    scheduler.runUntilIdle();
    EXPECT_EQ(codec.sources, (std::vector<fs::path>{photo}));
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(DropAndPackTest, AResultReadyAfterTheEngineIsGoneIsShownWithoutAToast) {
    // Holds background work back until finish is called, which lets the engine be destroyed while
    // the pack is still under way.
    DeferredBackgroundScheduler deferred(scheduler);
    makeEngine(deferred);
    engine->quickDrop({file("a.txt"), file("b.txt")});
    engine.reset();
    deferred.finish(0);
    scheduler.runUntilIdle();
    // The finished archive is still revealed, since that does not depend on the engine. The toast
    // and the haptic do, so they are dropped.
    EXPECT_EQ(reveal.revealed, (std::vector<fs::path>{drop / "Pivora-Archive.zip"}));
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(haptics(), 0u);
}

// A pack killed a moment ago leaves its staging folder, listed by a run nobody holds any more:
// the next start removes it, and leaves the pack of another instance sharing the data folder.
TEST_F(DropAndPackTest, TheStartRemovesTheStagingOfRunsThatAreOverOnly) {
    const fs::path staging = root / "data" / "Staging";
    const std::string id = Uuid::random().toString();
    // The same id names the scratch folder and its ledger link, which is how the staging record
    // leads to the folder in the drop folder.
    const fs::path killed = drop / (".vantory-zip-" + id);
    fs::create_directories(killed);
    std::ofstream(killed / "archive.zip.Xa1b2c") << "partial";
    fs::create_directories(staging / "killed");
    fs::create_symlink(killed, staging / "killed" / id);
    // Opened directly and kept in scope, this ledger plays the other running instance, unlike the
    // bare "killed" folder that no one holds.
    auto other = packing::StagingLedger::open(staging);
    ASSERT_TRUE(other);
    auto othersPack = packing::ScratchFolder::create(drop, "zip", other->entries());
    ASSERT_TRUE(othersPack);

    // The record folder must be set before the start and must be the parent of "Staging", or the
    // engine would not look at the entries made above.
    engine->setRecordFolder(root / "data");
    engine->start();
    scheduler.runUntilIdle();
    engine->stop();
    EXPECT_EQ(names(drop), (std::set<std::string>{othersPack->path().filename().string()}));
    EXPECT_FALSE(fs::exists(staging / "killed"));
}

// Item paths as a file manager or a script may hand them over: none may give an archive entry
// that unpacks onto or above the folder it is unpacked in.
TEST_F(DropAndPackTest, HostileItemPathsNeverGiveAnEntryThatClimbsOut) {
    LibzipArchiver zipper;
    engine = std::make_unique<TacticalActionsEngine>(
        *store, *windowEngine,
        TacticalActionsServices{scheduler, desktop, desktop, desktop, audio, startTimes, codec,
                                zipper, reveal, openPanel, folderWatch, agentFiles, root / "home"},
        overlays(), [](const fs::path&, WallTime) { return std::vector<AgentSessionInfo>{}; },
        [](const WorkspaceGroup&) {});
    // The engine was built by hand here, so its toasts must be connected again or the list would
    // stay empty.
    engine->onToast = [this](const ActionToastPayload& t) { toasts.push_back(t); };
    struct Case {
        const char* what;
        std::vector<std::string> items; // relative to the drop folder
    };
    const std::vector<Case> cases{
        {"a folder by its parent's \"..\"", {"box/inner/.."}},
        {"a folder by \".\"", {"box/.", "x.txt"}},
        {"\"..\" beside a file", {"box/inner/..", "x.txt"}},
        {"a name with a newline", {"line\nbreak.txt", "x.txt"}},
        {"a name that is not UTF-8", {"\xFF\xFEname.txt", "x.txt"}},
        {"two items of one name", {"one/same.txt", "two/same.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(drop);
        fs::create_directories(drop / "box" / "inner");
        file("box/inner/deep.txt");
        toasts.clear();
        std::vector<fs::path> items;
        for (const auto& item : c.items) {
            // Names ending in a dot are "." or ".." paths to folders that already exist; only the
            // others need a file.
            if (!item.ends_with(".")) file(item);
            // Joined as plain text, so the dot components reach the engine unresolved.
            items.push_back(drop.string() + "/" + item);
        }
        pack(items);
        ASSERT_EQ(toasts.size(), 1u);
        ASSERT_EQ(toasts[0].title, "Archive Packed");
        fs::path archive;
        // The folder depends on how the first item's path is resolved, so each possible one is
        // searched for the name given in the toast.
        for (const auto& folder : {drop, drop / "box", drop / "one"})
            if (fs::exists(folder / toasts[0].subtitle)) archive = folder / toasts[0].subtitle;
        ASSERT_FALSE(archive.empty()) << toasts[0].subtitle;
        int error = 0;
        zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
        ASSERT_TRUE(za);
        std::set<std::string> tops;
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            // Raw mode returns the name bytes as stored, without conversion, so names that are not
            // UTF-8 are judged as they are in the archive.
            const std::string name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            SCOPED_TRACE(name);
            EXPECT_FALSE(name.empty());
            EXPECT_NE(name.front(), '/');
            // The part before the first slash is what unpacking creates at the top:
            // "box/inner/deep.txt" gives "box". Without a slash, the whole name is taken.
            const std::string top = name.substr(0, name.find('/'));
            EXPECT_NE(top, ".");
            EXPECT_NE(top, "..");
            EXPECT_EQ(name.find("/../"), std::string::npos);
            tops.insert(top);
        }
        zip_close(za);
        // The set merges equal names, so two items both called "same.txt" reach a count of 2 only
        // if one was renamed.
        EXPECT_EQ(tops.size(), c.items.size()) << "every item under a name of its own";
        fs::remove(archive);
    }
    // The archiver is a local of this test while the engine belongs to the fixture, so the engine
    // goes first.
    engine.reset();
}
