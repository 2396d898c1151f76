/*
 * Checks the three-way merge of workspace group lists: base, ours and theirs go through
 * mergeGroupLists and the result is compared. The table's cases are short strings, which groups()
 * turns into lists and text() turns back, so that a failure prints something readable. The last
 * test builds long lists directly and compares whole groups.
 */
#include "core/WorkspaceMerge.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace vantory {
namespace {

// "A B' C": groups A, B and C, B in its second version (each ' is one more edit). A letter is
// an id: the same letter in two lists is the same group.
std::vector<WorkspaceGroup> groups(const std::string& text) {
    // Static, so that ids last from one call to the next: base, ours and theirs come from separate
    // calls and must agree on which group A is.
    static std::map<char, Uuid> ids;
    std::vector<WorkspaceGroup> out;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        auto [it, added] = ids.try_emplace(word[0], Uuid::random());
        WorkspaceGroup g;
        g.id = it->second;
        g.name = word.substr(0, 1);
        // The word's length is the version: B is version 1, B'' is version 3.
        g.subtitle = "version " + std::to_string(word.size());
        out.push_back(g);
    }
    return out;
}

std::string text(const std::vector<WorkspaceGroup>& list) {
    std::string out;
    for (const auto& g : list) {
        if (!out.empty()) out += ' ';
        // Undoes groups(): 8 is the length of "version ", and version 3 gives back two
        // apostrophes. A subtitle shorter than that makes substr throw.
        out += g.name + std::string(std::stoul(g.subtitle.substr(8)) - 1, '\'');
    }
    return out;
}

TEST(WorkspaceMerge, NeitherSideLosesTheOthersEdits) {
    struct Case {
        const char* what;
        const char* base;
        const char* ours;
        const char* theirs;
        const char* merged;
    } cases[] = {
        {"nothing changed", "A B", "A B", "A B", "A B"},
        {"both added one: theirs first", "A", "A B", "A C", "A C B"},
        {"they added, we edited", "A B", "A B'", "A B C", "A B' C"},
        {"we deleted what they left alone", "A B", "A", "A B C", "A C"},
        {"we deleted what they edited", "A B", "A", "A B'", "A B'"},
        {"they deleted what we left alone", "A B", "A B", "A", "A"},
        {"they deleted what we edited", "A B", "A B'", "A", "A B'"},
        {"both edited one: ours wins", "A", "A'", "A''", "A'"},
        {"their order is kept", "A B C", "A B C", "C A B", "C A B"},
        {"ours added first stays first", "A", "N A", "A T", "N A T"},
        {"ours added in the middle", "A B", "A N B", "A B T", "A N B T"},
        {"the second of two groups of one id", "A A", "A A'", "A A", "A A'"},
        {"a file another copy made first", "X Y", "X Y", "P Q", "P Q"},
        {"a file another copy made first, ours edited", "X Y", "X' Y", "P Q", "P Q X'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(mergeGroupLists(groups(c.base), groups(c.ours), groups(c.theirs))), c.merged)
            << c.what;
}

TEST(WorkspaceMerge, ManyAddedGroupsKeepTheirPlacesBetweenTheFilesGroups) {
    std::vector<WorkspaceGroup> base, ours, theirs;
    for (int i = 0; i < 1000; ++i) {
        WorkspaceGroup g;
        g.id = Uuid::random();
        g.name = std::to_string(i);
        base.push_back(g);
        theirs.push_back(g);
        ours.push_back(g);
        WorkspaceGroup added;
        added.id = Uuid::random();
        ours.push_back(added);
    }
    // Since theirs equals base, the only changes are our additions, so the merge must give back
    // ours exactly, each added group right behind the one it followed.
    const auto merged = mergeGroupLists(base, ours, theirs);
    EXPECT_EQ(merged, ours);
}

} // namespace
} // namespace vantory
