#include "app/RunLedger.h"

#include "core/Uuid.h"
#include "port/FileSystem.h"

#include <string>
#include <vector>

namespace vantory {

namespace fs = std::filesystem;

std::shared_ptr<RunLedger> RunLedger::open(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string id = Uuid::random().toString();
    // Made under a name the others pass over and given its own only once it is held, so that
    // another run cleaning up at this moment cannot take it for the list of a run that is over.
    const fs::path making = folder / ("." + id);
    fs::path entries = folder / id;
    if (makePrivateFolder(making)) return nullptr;
    auto lock = FileLock::onFolder(making);
    if (lock.held()) fs::rename(making, entries, ec);
    if (!lock.held() || ec) {
        fs::remove(making, ec);
        return nullptr;
    }
    return std::shared_ptr<RunLedger>(new RunLedger(folder, std::move(entries), std::move(lock)));
}

RunLedger::~RunLedger() {
    // A list that still names something is left to the next run.
    std::error_code ec;
    fs::remove(entries_, ec);
}

void RunLedger::visitLists(const fs::path& folder, const fs::path& own, const Visit& visit) {
    std::error_code ec;
    std::vector<fs::path> lists;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->path().filename().string().starts_with('.') && it->path() != own)
            lists.push_back(it->path());
    for (const auto& list : lists) {
        // A lock that cannot be taken is held by a run still at work (or stands for nothing to
        // visit: a list gone since, or no list at all).
        const auto lock = FileLock::onFolder(list);
        visit(list, !lock.held());
        if (lock.held()) fs::remove(list, ec);
    }
}

} // namespace vantory
