// The scanner's rules on an in-memory file tree: core reaches the file system only through
// FileTree, so the rules can be checked without a disk, listing types the disk seldom gives.

#include "core/AgentLogScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vantory;
namespace scanner = vantory::AgentLogScanner;

namespace {

using Date = scanner::Date;
// A fixed instant that scan also receives as the current time, so the ages below are the same on
// each run and no real clock is involved.
const Date kNow = Date(std::chrono::seconds(1'893'456'000));

Date ago(int seconds) {
    return kNow - std::chrono::seconds(seconds);
}

// Paths map to items; a folder's entries are the items whose parent it is.
class MemoryFileTree final : public FileTree {
public:
    // listedAs is kept apart from isFolder so that a listing can be vague about an item while info
    // still tells what it is.
    struct Item {
        Date date;
        bool isFolder = false;
        std::string bytes;
        EntryType listedAs = EntryType::other; // what a listing of its parent says
    };
    std::map<std::string, Item> items;
    // Paths in the order they were opened. A failed open leaves no entry here.
    std::vector<std::string> opened;

    // Dates the folder kNow, so a test that needs an older folder must change the date afterwards,
    // as is done for ws1. An item already at the path is replaced.
    void folder(const std::string& path, EntryType listedAs = EntryType::folder) {
        items[path] = {kNow, true, {}, listedAs};
    }
    void file(const std::string& path, int age, std::string bytes = {},
              EntryType listedAs = EntryType::other) {
        items[path] = {ago(age), false, std::move(bytes), listedAs};
    }

    // Gives nullptr for a missing path and for a file, before anything is recorded. The flag makes
    // no difference in this tree.
    std::unique_ptr<Folder> openFolder(const std::string& path, bool) override {
        auto it = items.find(path);
        if (it == items.end() || !it->second.isFolder) return nullptr;
        opened.push_back(path);
        return std::make_unique<MemoryFolder>(*this, path);
    }
    EntryInfo info(const std::string& path) override {
        auto it = items.find(path);
        if (it == items.end()) return {};
        return {it->second.date, it->second.isFolder};
    }
    // Keeps the end of the bytes, not the start: with maxBytes 1000, the 5026 bytes of new.jsonl
    // below are read from offset 4026. Shorter content comes back whole, and a folder or missing
    // path gives an empty string.
    std::string readTail(const std::string& path, std::size_t maxBytes) override {
        auto it = items.find(path);
        if (it == items.end() || it->second.isFolder) return {};
        const auto& b = it->second.bytes;
        return b.size() > maxBytes ? b.substr(b.size() - maxBytes) : b;
    }

private:
    // Holds a reference to the tree, so the tree must outlive the folders it hands out.
    class MemoryFolder final : public Folder {
    public:
        MemoryFolder(MemoryFileTree& tree, std::string path)
            : tree_(tree), path_(std::move(path)) {}
        std::optional<std::vector<Entry>> list() override {
            std::vector<Entry> out;
            for (const auto& [p, item] : tree_.items) {
                // Cutting at the last slash selects direct children: "/a/b/c" belongs to "/a/b"
                // and is not listed under "/a".
                const auto slash = p.rfind('/');
                if (slash != std::string::npos && p.substr(0, slash) == path_)
                    out.push_back({p.substr(slash + 1), item.listedAs});
            }
            std::reverse(out.begin(), out.end()); // listings come in no particular order
            return out;
        }
        EntryInfo info(const std::string& name) override { return tree_.info(path_ + "/" + name); }
        // Goes back through openFolder so that nested opens land in the tree's opened list too.
        std::unique_ptr<Folder> open(const std::string& name) override {
            return tree_.openFolder(path_ + "/" + name, true);
        }

    private:
        MemoryFileTree& tree_;
        std::string path_;
    };
};

} // namespace

TEST(AgentLogScannerRules, ScanReadsOnlyThroughTheFileTree) {
    MemoryFileTree tree;
    const std::string claude = "/home/.claude/projects", codex = "/home/.codex/sessions",
                      agy = "/home/.gemini/antigravity/brain";
    tree.folder(claude);
    tree.folder(claude + "/-work-pivora");
    tree.file(claude + "/-work-pivora/old.jsonl", 600);
    // The marker sits behind 5000 filler bytes, so the expected detail depends on reading the end
    // of the log.
    tree.file(claude + "/-work-pivora/new.jsonl", 10,
              std::string(5000, 'x') + R"({"stop_reason":"end_turn"})");
    tree.folder(codex);
    // A folder the listing cannot type is still walked; a file named like a folder is not.
    tree.folder(codex + "/2026", MemoryFileTree::EntryType::unknown);
    // Listed as unknown as well, so the listing alone does not show that this is a file; info
    // does.
    tree.file(codex + "/2026/run.jsonl", 100, "tool_use", MemoryFileTree::EntryType::unknown);
    tree.file(codex + "/notes", 1);
    tree.folder(agy);
    tree.folder(agy + "/ws1");
    tree.items[agy + "/ws1"].date = ago(5);

    const auto sessions = scanner::scan(tree, "/home", kNow);
    std::vector<std::string> ids;
    for (const auto& s : sessions)
        ids.push_back(s.id + " " + s.detail);
    // Order counts in this comparison. The ages are 10, 100 and 5 seconds, so the result is not
    // newest first, and old.jsonl yields no session beside new.jsonl.
    EXPECT_EQ(ids, (std::vector<std::string>{"claude-new Awaiting confirmation",
                                             "codex-run Needs review", "agy-ws1 Running tools"}));
    // An extra or repeated open would fail here. The ws1 folder is absent: its session is reported
    // without the folder being opened.
    EXPECT_EQ(tree.opened, (std::vector<std::string>{claude, claude + "/-work-pivora", codex,
                                                     codex + "/2026", agy}));
}
