#include "core/WorkspaceMerge.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

namespace vantory {

namespace {

// A group's id with its occurrence among groups of that id (ids repeat only in damaged or
// hand-made files, but addGroup may also append a copy).
struct Key {
    Uuid id;
    std::size_t occurrence;
    friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
        return std::hash<Uuid>{}(k.id) * 31 + k.occurrence;
    }
};

using Index = std::unordered_map<Key, std::size_t, KeyHash>;

std::vector<Key> keysOf(const std::vector<WorkspaceGroup>& groups) {
    std::unordered_map<Uuid, std::size_t> seen;
    std::vector<Key> keys;
    keys.reserve(groups.size());
    for (const auto& g : groups)
        keys.push_back({g.id, seen[g.id]++});
    return keys;
}

Index indexOf(const std::vector<Key>& keys) {
    Index index;
    index.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        index.emplace(keys[i], i);
    return index;
}

const WorkspaceGroup* find(const std::vector<WorkspaceGroup>& groups, const Index& index,
                           const Key& key) {
    auto it = index.find(key);
    return it == index.end() ? nullptr : &groups[it->second];
}

} // namespace

std::vector<WorkspaceGroup> mergeGroupLists(const std::vector<WorkspaceGroup>& base,
                                            const std::vector<WorkspaceGroup>& ours,
                                            const std::vector<WorkspaceGroup>& theirs) {
    const auto baseKeys = keysOf(base);
    const auto ourKeys = keysOf(ours);
    const auto theirKeys = keysOf(theirs);
    const Index baseIndex = indexOf(baseKeys);
    const Index ourIndex = indexOf(ourKeys);
    const Index theirIndex = indexOf(theirKeys);

    // The file's groups, each as the side that changed it last wants it.
    std::vector<WorkspaceGroup> merged;
    std::vector<Key> mergedKeys;
    merged.reserve(theirs.size() + ours.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        const Key& key = theirKeys[i];
        const WorkspaceGroup* was = find(base, baseIndex, key);
        const WorkspaceGroup* mine = find(ours, ourIndex, key);
        if (was && !mine && theirs[i] == *was) continue; // we deleted it, they left it alone
        merged.push_back(mine && (!was || !(*mine == *was)) ? *mine : theirs[i]);
        mergedKeys.push_back(key);
    }

    // Ours that the file lacks: added by us, or deleted by them after we changed it. Each
    // follows the nearest group before it in ours that the file's part holds (first when none),
    // in our order.
    const Index kept = indexOf(mergedKeys);
    constexpr std::size_t atStart = static_cast<std::size_t>(-1);
    std::unordered_map<std::size_t, std::vector<std::size_t>> following; // kept position -> ours
    std::size_t anchor = atStart;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const Key& key = ourKeys[i];
        if (auto it = kept.find(key); it != kept.end()) {
            anchor = it->second;
            continue;
        }
        const WorkspaceGroup* was = find(base, baseIndex, key);
        if (was && ours[i] == *was) continue; // they deleted it, we left it alone
        following[anchor].push_back(i);
    }
    if (following.empty()) return merged;

    // A run of groups only they added stays right after the group it follows; ours come after
    // that run, so each side's additions stay together.
    std::vector<WorkspaceGroup> result;
    result.reserve(merged.size() + ours.size());
    std::vector<std::size_t> waiting;
    auto take = [&](std::size_t position) {
        if (auto it = following.find(position); it != following.end())
            waiting.insert(waiting.end(), it->second.begin(), it->second.end());
    };
    auto flush = [&] {
        for (std::size_t i : waiting)
            result.push_back(ours[i]);
        waiting.clear();
    };
    take(atStart);
    for (std::size_t p = 0; p < merged.size(); ++p) {
        if (baseIndex.count(mergedKeys[p])) flush();
        result.push_back(std::move(merged[p]));
        take(p);
    }
    flush();
    return result;
}

} // namespace vantory
