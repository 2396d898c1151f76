/*
 * Records each request before deciding its outcome, so a test can see failed attempts too. The
 * codec and archiver write real files at once, while the open panel keeps its callback until
 * answer posts it to the scheduler.
 */
#include "sim/SimulatedPacking.h"

#include <fstream>
#include <string>

namespace vantory {

bool SimulatedImageCodec::writeJpeg(const std::filesystem::path& source,
                                    const std::filesystem::path& destination, int) {
    sources.push_back(source);
    if (fails) return false;
    std::ofstream out(destination, std::ios::binary);
    out << std::string(outputBytes, 'j');
    return static_cast<bool>(out);
}

ArchiveOutcome SimulatedArchiver::writeZip(const std::vector<ArchiveItem>& items,
                                           const std::filesystem::path& destination) {
    calls.push_back(items);
    ArchiveOutcome outcome;
    std::string listing;
    for (const auto& item : items) {
        bool ok = !unreadable.contains(item.source);
        outcome.added.push_back(ok);
        if (ok) listing += item.entryName + "\n";
    }
    // When no item could be added, no file is created, yet added still holds one flag per item, in
    // order.
    if (fails || listing.empty()) return outcome;
    std::ofstream out(destination, std::ios::binary);
    out << listing;
    outcome.written = static_cast<bool>(out);
    return outcome;
}

void SimulatedOpenPanel::open(const OpenPanelOptions& options,
                              std::function<void(std::vector<std::filesystem::path>)> done) {
    opened.push_back(options);
    pending_ = std::move(done);
}

void SimulatedOpenPanel::answer(std::vector<std::filesystem::path> chosen) {
    auto done = std::move(pending_);
    // A moved-from std::function has an unspecified value; clearing it makes isOpen false even
    // before done runs.
    pending_ = nullptr;
    if (done)
        scheduler_.post([done = std::move(done), chosen = std::move(chosen)] { done(chosen); });
}

} // namespace vantory
