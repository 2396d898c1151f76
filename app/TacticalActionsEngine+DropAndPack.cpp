// Drop & Pack: one image becomes a smaller JPEG beside it; anything else becomes a zip beside the
// first item. Results never replace a file, and nothing half-made is left behind.

#include "app/PackPlacement.h"
#include "app/TacticalActionsEngine.h"
#include "core/DropAndPackRules.h"
#include "core/Text.h"

#include <optional>
#include <string>

namespace vantory {

namespace fs = std::filesystem;

namespace {

using packing::Packed;

constexpr const char* stagingLedgerName = "Staging";

// Names in toasts are text: a file name that is not UTF-8 is shown repaired.
std::string shownName(const fs::path& item) {
    return text::repairUtf8(item.filename().native());
}

Packed notWritten(const fs::path& folder) {
    return {std::nullopt, droppack::notWrittenSubtitle(shownName(folder))};
}

Packed reencode(ImageCodec& codec, const fs::path& source, const fs::path& ledger) {
    const auto sourceSize = packing::fileSize(source);
    const fs::path folder = source.parent_path();
    if (auto reason = packing::leftOutReason(source))
        return {std::nullopt, droppack::nothingPackedSubtitle(1, shownName(source), *reason)};
    auto scratch = packing::ScratchFolder::create(folder, "pack", ledger);
    if (!scratch) return notWritten(folder);
    const auto stem = droppack::packedImageStem(source);
    const fs::path encoded = scratch->path() / (stem + std::string(droppack::packedImageExtension));
    // The file reads, and the folder took the scratch folder: the codec failed on the image.
    if (!codec.writeJpeg(source, encoded, TacticalActionsEngine::packedImageQuality))
        return {std::nullopt, droppack::nothingPackedSubtitle(1, shownName(source),
                                                              droppack::LeftOutReason::notAnImage)};
    auto result =
        packing::publishWithoutReplacing(encoded, folder, stem, droppack::packedImageExtension);
    if (!result) return notWritten(folder);
    return {*result, droppack::imagePackedSubtitle(sourceSize, packing::fileSize(*result))};
}

Packed archive(Archiver& archiver, const std::vector<fs::path>& items, const fs::path& ledger) {
    const fs::path folder = items.front().parent_path();
    auto scratch = packing::ScratchFolder::create(folder, "zip", ledger);
    if (!scratch) return notWritten(folder);
    const auto names = droppack::distinctEntryNames(items);
    std::vector<ArchiveItem> entries;
    for (std::size_t i = 0; i < items.size(); ++i)
        entries.push_back({items[i], names[i]});
    const fs::path written = scratch->path() / "archive.zip";
    auto outcome = archiver.writeZip(entries, written);
    std::size_t added = 0;
    for (bool a : outcome.added)
        added += a ? 1 : 0;
    if (!outcome.written) {
        // Items that read well and were not written: the folder did not take the archive.
        if (added > 0) return notWritten(folder);
        const auto reason =
            packing::leftOutReason(items.front()).value_or(droppack::LeftOutReason::unreadable);
        return {std::nullopt,
                droppack::nothingPackedSubtitle(items.size(), shownName(items.front()), reason)};
    }
    auto result = packing::publishWithoutReplacing(written, folder, droppack::archiveStem(items),
                                                   droppack::archiveExtension);
    if (!result) return notWritten(folder);
    std::string subtitle = shownName(*result);
    // An archive missing some of the items says so instead of claiming success.
    if (added < items.size())
        subtitle += " \xC2\xB7 " + std::to_string(added) + " of " + std::to_string(items.size()) +
                    " items packed";
    return {*result, std::move(subtitle)};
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

void TacticalActionsEngine::removeAbandonedStaging() {
    if (recordFolder_.empty() || staging_) return;
    staging_ = packing::StagingLedger::open(recordFolder_ / stagingLedgerName);
    if (!staging_) return;
    services_.scheduler.background([staging = staging_]() -> std::function<void()> {
        staging->removeAbandoned();
        return {};
    });
}

void TacticalActionsEngine::quickDrop(std::vector<fs::path> urls) {
    if (!urls.empty()) {
        pack(std::move(urls));
        return;
    }
    services_.openPanel.open(
        {"Pack", true, true, true, "Choose Files or Folders to Pack"},
        [alive = std::weak_ptr<int>(alive_), this](std::vector<fs::path> chosen) {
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
        [&codec = services_.imageCodec, source = std::move(source), staging = staging_] {
            return reencode(codec, source, staging ? staging->entries() : fs::path());
        },
        // The file manager still shows the result when the engine is gone; the tick and the
        // toast belong to the engine.
        [alive = std::weak_ptr<int>(alive_), this, &reveal](Packed packed) {
            finishPack(alive.expired() ? nullptr : this, reveal, std::move(packed), "Image Packed",
                       "arrow.down.doc.fill");
        });
}

void TacticalActionsEngine::packArchive(std::vector<fs::path> items) {
    if (items.empty()) return;
    auto& reveal = services_.fileReveal;
    runInBackground(
        services_.scheduler,
        [&archiver = services_.archiver, items = std::move(items), staging = staging_] {
            return archive(archiver, items, staging ? staging->entries() : fs::path());
        },
        [alive = std::weak_ptr<int>(alive_), this, &reveal](Packed packed) {
            finishPack(alive.expired() ? nullptr : this, reveal, std::move(packed),
                       "Archive Packed", "archivebox.fill");
        });
}

// The file manager still shows a result when the engine is gone; the tick and the toast belong
// to the engine. A pack that made nothing says why.
void TacticalActionsEngine::finishPack(TacticalActionsEngine* live, FileReveal& reveal,
                                       Packed packed, std::string_view title,
                                       std::string_view symbol) {
    if (!packed.result) {
        if (live)
            live->toast(std::string(droppack::nothingPackedTitle), std::move(packed.subtitle),
                        "xmark", "#94A3B8");
        return;
    }
    if (live) live->hapticTick();
    reveal.reveal(*packed.result);
    if (live) live->toast(std::string(title), std::move(packed.subtitle), symbol, "#F472B6");
}

} // namespace vantory
