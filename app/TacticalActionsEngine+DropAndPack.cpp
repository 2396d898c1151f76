// Drop & Pack: one image becomes a smaller JPEG beside it; anything else becomes a zip beside the
// first item. Results never replace a file, and nothing half-made is left behind.

#include "app/PackPlacement.h"
#include "app/TacticalActionsEngine.h"
#include "core/DropAndPackRules.h"

#include <optional>
#include <string>

namespace vantory {

namespace fs = std::filesystem;

namespace {

struct PackedImage {
    fs::path result;
    std::string subtitle;
};

constexpr const char* stagingLedgerName = "Staging";

std::optional<PackedImage> reencode(ImageCodec& codec, const fs::path& source,
                                    const fs::path& ledger) {
    const auto sourceSize = packing::fileSize(source);
    const fs::path folder = source.parent_path();
    auto scratch = packing::ScratchFolder::create(folder, "pack", ledger);
    if (!scratch) return std::nullopt;
    const auto stem = droppack::packedImageStem(source);
    const fs::path encoded = scratch->path() / (stem + std::string(droppack::packedImageExtension));
    if (!codec.writeJpeg(source, encoded, TacticalActionsEngine::packedImageQuality))
        return std::nullopt;
    auto result =
        packing::publishWithoutReplacing(encoded, folder, stem, droppack::packedImageExtension);
    if (!result) return std::nullopt;
    return PackedImage{*result,
                       droppack::imagePackedSubtitle(sourceSize, packing::fileSize(*result))};
}

struct PackedArchive {
    fs::path result;
    std::size_t added = 0;
};

std::optional<PackedArchive> archive(Archiver& archiver, const std::vector<fs::path>& items,
                                     const fs::path& ledger) {
    const fs::path folder = items.front().parent_path();
    auto scratch = packing::ScratchFolder::create(folder, "zip", ledger);
    if (!scratch) return std::nullopt;
    const auto names = droppack::distinctEntryNames(items);
    std::vector<ArchiveItem> entries;
    for (std::size_t i = 0; i < items.size(); ++i)
        entries.push_back({items[i], names[i]});
    const fs::path written = scratch->path() / "archive.zip";
    auto outcome = archiver.writeZip(entries, written);
    if (!outcome.written) return std::nullopt;
    auto result = packing::publishWithoutReplacing(written, folder, droppack::archiveStem(items),
                                                   droppack::archiveExtension);
    if (!result) return std::nullopt;
    std::size_t added = 0;
    for (bool a : outcome.added)
        added += a ? 1 : 0;
    return PackedArchive{*result, added};
}

// "/a/Docs/" names the folder Docs.
fs::path withoutTrailingSeparator(fs::path item) {
    while (!item.has_filename() && item.has_parent_path() && item != item.root_path())
        item = item.parent_path();
    return item;
}

// "/a/b/.." and "/a/b/." name a folder by the way there; the folder's own name is what counts.
fs::path namedItem(fs::path item) {
    item = withoutTrailingSeparator(std::move(item));
    if (item.filename() != "." && item.filename() != "..") return item;
    std::error_code ec;
    fs::path resolved = fs::canonical(item, ec);
    return withoutTrailingSeparator(ec ? item.lexically_normal() : resolved);
}

} // namespace

fs::path TacticalActionsEngine::stagingLedger() const {
    return recordFolder_.empty() ? fs::path() : recordFolder_ / stagingLedgerName;
}

void TacticalActionsEngine::removeAbandonedStaging() {
    const fs::path ledger = stagingLedger();
    if (ledger.empty()) return;
    // Packs of this run list themselves after this moment, and are left alone.
    services_.scheduler.background(
        [ledger, since = services_.scheduler.wallNow()]() -> std::function<void()> {
            packing::removeAbandonedScratchFolders(ledger, since);
            return {};
        });
}

void TacticalActionsEngine::quickDrop(std::vector<fs::path> urls) {
    if (!urls.empty()) {
        pack(std::move(urls));
        return;
    }
    services_.openPanel.open({"Pack", true, true, true}, [alive = std::weak_ptr<int>(alive_),
                                                          this](std::vector<fs::path> chosen) {
        if (alive.lock() && !chosen.empty()) pack(std::move(chosen));
    });
}

void TacticalActionsEngine::pack(std::vector<fs::path> urls) {
    for (auto& url : urls)
        url = namedItem(std::move(url));
    if (droppack::packKind(urls) == droppack::PackKind::image)
        packImage(std::move(urls.front()));
    else
        packArchive(std::move(urls));
}

void TacticalActionsEngine::packImage(fs::path source) {
    auto& reveal = services_.fileReveal;
    runInBackground(
        services_.scheduler,
        [&codec = services_.imageCodec, source = std::move(source), ledger = stagingLedger()] {
            return reencode(codec, source, ledger);
        },
        // The file manager still shows the result when the engine is gone; the tick and the
        // toast belong to the engine.
        [alive = std::weak_ptr<int>(alive_), this, &reveal](std::optional<PackedImage> packed) {
            if (!packed) return;
            const bool live = !alive.expired();
            if (live) hapticTick();
            reveal.reveal(packed->result);
            if (live) toast("Image Packed", packed->subtitle, "arrow.down.doc.fill", "#F472B6");
        });
}

void TacticalActionsEngine::packArchive(std::vector<fs::path> items) {
    if (items.empty()) return;
    auto& reveal = services_.fileReveal;
    const auto total = items.size();
    runInBackground(
        services_.scheduler,
        [&archiver = services_.archiver, items = std::move(items), ledger = stagingLedger()] {
            return archive(archiver, items, ledger);
        },
        [alive = std::weak_ptr<int>(alive_), this, &reveal,
         total](std::optional<PackedArchive> packed) {
            if (!packed) return;
            const bool live = !alive.expired();
            if (live) hapticTick();
            reveal.reveal(packed->result);
            if (!live) return;
            std::string name = packed->result.filename().string();
            // An archive missing some of the items says so instead of claiming success.
            if (packed->added < total)
                name += " \xC2\xB7 " + std::to_string(packed->added) + " of " +
                        std::to_string(total) + " items packed";
            toast("Archive Packed", name, "archivebox.fill", "#F472B6");
        });
}

} // namespace vantory
