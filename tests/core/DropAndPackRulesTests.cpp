/*
 * Checks the rules for turning dropped items into one packed result: which kind it is, how it is
 * named and what the texts about its size say. Tables feed paths or byte counts to the functions
 * and compare exact results. No file is read, so the paths need not exist.
 */
#include "core/DropAndPackRules.h"

#include <gtest/gtest.h>

using namespace vantory::droppack;
namespace fs = std::filesystem;

TEST(DropAndPackRules, WhatADropBecomes) {
    struct Case {
        std::vector<fs::path> items;
        PackKind kind;
        std::string stem; // of the result
    };
    // A lone item counts as an image by its extension, whatever the case, so "/p/png", which has
    // none, is an archive. Two images together are an archive as well, under a fixed name.
    const std::vector<Case> cases{
        {{"/p/Photo.PNG"}, PackKind::image, "Photo-packed"},
        {{"/p/a.jpeg"}, PackKind::image, "a-packed"},
        {{"/p/scan.TIFF"}, PackKind::image, "scan-packed"},
        {{"/p/x.heic"}, PackKind::image, "x-packed"},
        {{"/p/y.webp"}, PackKind::image, "y-packed"},
        {{"/p/scan.tif"}, PackKind::archive, "scan"},
        {{"/p/anim.gif"}, PackKind::archive, "anim"},
        {{"/p/png"}, PackKind::archive, "png"},
        {{"/p/Notes.old"}, PackKind::archive, "Notes"},
        {{"/p/Docs"}, PackKind::archive, "Docs"},
        {{"/p/a.png", "/q/b.png"}, PackKind::archive, "Pivora-Archive"},
        {{"/p/a.txt", "/q/b"}, PackKind::archive, "Pivora-Archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items.front().string());
        EXPECT_EQ(packKind(c.items), c.kind);
        // The two kinds take their names differently: an image from its single path, an archive
        // from the whole list.
        EXPECT_EQ(c.kind == PackKind::image ? packedImageStem(c.items.front())
                                            : archiveStem(c.items),
                  c.stem);
    }
}

TEST(DropAndPackRules, NumberedAndDistinctNames) {
    EXPECT_EQ(numberedName("Photo-packed", ".jpg", 1), "Photo-packed.jpg");
    EXPECT_EQ(numberedName("Photo-packed", ".jpg", 2), "Photo-packed 2.jpg");
    EXPECT_EQ(numberedName("Pivora-Archive", ".zip", 13), "Pivora-Archive 13.zip");
    // The second notes.txt takes "notes 2.txt", so the file really called that becomes "notes 2
    // 2.txt". The last notes.txt finds 2 taken and gets 3. Results keep the input order.
    EXPECT_EQ(distinctEntryNames({"/a/notes.txt", "/b/notes.txt", "/c/notes 2.txt", "/d/Docs",
                                  "/e/Docs", "/f/-rf", "/g/notes.txt"}),
              (std::vector<std::string>{"notes.txt", "notes 2.txt", "notes 2 2.txt", "Docs",
                                        "Docs 2", "-rf", "notes 3.txt"}));
}

TEST(DropAndPackRules, SavingAndSizeTexts) {
    struct Case {
        std::int64_t source, result;
        int percent;
        const char* subtitle;
    };
    // Going from 3 to 2 bytes saves 33.3%, shown as 33. A result larger than its source shows 0
    // rather than a negative saving, and so does an empty source.
    const std::vector<Case> cases{
        {2'000'000, 500'000, 75, "Saved 75% \xC2\xB7 2 MB \xE2\x86\x92 500 KB"},
        {1'000, 2'000, 0, "Saved 0% \xC2\xB7 1 KB \xE2\x86\x92 2 KB"},
        {0, 10, 0, "Saved 0% \xC2\xB7 Zero KB \xE2\x86\x92 10 bytes"},
        {10, 0, 100, "Saved 100% \xC2\xB7 10 bytes \xE2\x86\x92 Zero KB"},
        {3, 2, 33, "Saved 33% \xC2\xB7 3 bytes \xE2\x86\x92 2 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(savingPercentage(c.source, c.result), c.percent);
        EXPECT_EQ(imagePackedSubtitle(c.source, c.result), c.subtitle);
    }
    // Units step by 1,000. Rounding can carry into the next unit: 999,500 would be 1000 KB, so it
    // reads 1 MB.
    const std::vector<std::pair<std::int64_t, const char*>> sizes{
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'500'000, "1.5 MB"},
        {1'234'567, "1.2 MB"},
        {2'000'000, "2 MB"},
        {999'950'000, "1 GB"},
        {1'230'000'000, "1.23 GB"},
        {5'000'000'000'000, "5 TB"},
        {-5, "0 bytes"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(fileSizeText(bytes), text) << bytes;
}
