#pragma once

// Drop & Pack's desktop services in memory: an image codec and an archiver that write small
// stand-in files (so the placement of results is real), a file manager that records what it was
// asked to show, and an open panel that answers when the test says so.

#include "port/Archiver.h"
#include "port/FileReveal.h"
#include "port/ImageCodec.h"
#include "port/OpenPanel.h"
#include "port/Scheduler.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vantory {

class SimulatedImageCodec final : public ImageCodec {
public:
    // Each JPEG written is this many bytes long.
    std::size_t outputBytes = 100;
    bool fails = false;
    std::vector<std::filesystem::path> sources;

    bool writeJpeg(const std::filesystem::path& source, const std::filesystem::path& destination,
                   int quality) override;
};

class SimulatedArchiver final : public Archiver {
public:
    // Items with these sources cannot be read.
    std::set<std::filesystem::path> unreadable;
    bool fails = false;
    std::vector<std::vector<ArchiveItem>> calls;

    // Writes one line per added item: its entry name.
    ArchiveOutcome writeZip(const std::vector<ArchiveItem>& items,
                            const std::filesystem::path& destination) override;
};

class SimulatedFileReveal final : public FileReveal {
public:
    std::vector<std::filesystem::path> revealed;
    void reveal(const std::filesystem::path& item) override { revealed.push_back(item); }
};

class SimulatedOpenPanel final : public OpenPanel {
public:
    explicit SimulatedOpenPanel(Scheduler& scheduler) : scheduler_(scheduler) {}
    std::vector<OpenPanelOptions> opened;

    void open(const OpenPanelOptions& options,
              std::function<void(std::vector<std::filesystem::path>)> done) override;
    bool isOpen() const { return static_cast<bool>(pending_); }
    // The user answers the open panel (empty: cancels); done runs on the main queue.
    void answer(std::vector<std::filesystem::path> chosen);

private:
    Scheduler& scheduler_;
    std::function<void(std::vector<std::filesystem::path>)> pending_;
};

} // namespace vantory
