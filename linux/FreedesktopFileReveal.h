#pragma once

// Shows a file in the file manager through the freedesktop FileManager1.ShowItems call on the
// session bus, and opens the folder that holds it when no file manager answers. The bus call
// runs in the background, so the main thread never waits for it.

#include "port/FileReveal.h"
#include "port/Scheduler.h"

#include <functional>
#include <string>

namespace vantory {

class FreedesktopFileReveal final : public FileReveal {
public:
    // openFolder opens a folder URI with its default handler; false when nothing could.
    using OpenFolder = std::function<bool(const std::string& folderURI)>;
    explicit FreedesktopFileReveal(Scheduler& scheduler, OpenFolder openFolder = {});
    void reveal(const std::filesystem::path& item) override;

    // The blocking part, on the calling thread: true when a file manager took the call, else
    // whether the folder could be opened.
    static bool showOrOpen(const std::filesystem::path& item, const OpenFolder& openFolder);

private:
    Scheduler& scheduler_;
    OpenFolder openFolder_;
};

} // namespace vantory
