#include "app/RunLedger.h"

#include "core/Uuid.h"

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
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
    if (::mkdir(making.c_str(), 0700) != 0) return nullptr;
    // Not inherited by the programs Pivora launches: the lock ends with this process.
    const int lock = ::open(making.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(making.c_str(), entries.c_str()) != 0) {
        if (lock >= 0) ::close(lock);
        ::rmdir(making.c_str());
        return nullptr;
    }
    return std::shared_ptr<RunLedger>(new RunLedger(folder, std::move(entries), lock));
}

RunLedger::~RunLedger() {
    // A list that still names something is left to the next run.
    ::rmdir(entries_.c_str());
    ::close(lock_);
}

void RunLedger::visitLists(const fs::path& folder, const fs::path& own, const Visit& visit) {
    std::error_code ec;
    std::vector<fs::path> lists;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->path().filename().string().starts_with('.') && it->path() != own)
            lists.push_back(it->path());
    for (const auto& list : lists) {
        const int fd = ::open(list.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A lock that cannot be taken is held by a run still at work.
        const bool over = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        visit(list, !over);
        if (over) ::rmdir(list.c_str());
        ::close(fd);
    }
}

} // namespace vantory
