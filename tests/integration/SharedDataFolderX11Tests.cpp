// Two copies of the real program on two displays (two Xvfb servers) with one home, as with a VNC
// or Xephyr session beside the main one: a group made in either Studio is kept in the one
// workspaces file, whichever copy saves last.

#include "PivoraX11Fixture.h"

namespace vantory {
namespace {

class SharedDataFolderX11Test : public PivoraX11Test {
protected:
    void SetUp() override {
        PivoraX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        second_ = std::make_unique<testing::PrivateDisplay>(true);
        ASSERT_FALSE(second_->name().empty()) << "the second Xvfb did not start";
        secondX_ = x11::X11Connection::open(second_->name());
        ASSERT_TRUE(secondX_);
    }
    void TearDown() override {
        PivoraX11Test::TearDown(); // ends the programs before their display goes
        secondX_.reset();
        second_.reset();
    }

    fs::path workspacesFile() const { return root_ / "data" / "Vantory" / "workspaces.json"; }
    std::vector<WorkspaceGroup> onDisk() const {
        std::ifstream in(workspacesFile(), std::ios::binary);
        const std::string body{std::istreambuf_iterator<char>(in), {}};
        return decodeWorkspaces(body).value_or(std::vector<WorkspaceGroup>{});
    }

    // Clicks the Studio's "New group" button, at the left of the sidebar's bottom row.
    void newGroupIn(const ShownWindow& studio, const std::string& display) {
        const int x = int(studio.rect.x) + 12 + 50;
        const int y = int(studio.rect.maxY()) - 12 - 14;
        auto click = processes_.spawn("env",
                                      {"DISPLAY=" + display, "xdotool", "mousemove",
                                       std::to_string(x), std::to_string(y), "click", "1"},
                                      {.nullStdio = true});
        ASSERT_TRUE(click && processes_.waitForExit(*click, Seconds(20)));
    }

    std::unique_ptr<testing::PrivateDisplay> second_;
    std::unique_ptr<x11::X11Connection> secondX_;
};

TEST_F(SharedDataFolderX11Test, GroupsMadeOnTwoDisplaysAreBothKept) {
    const Pid first = startPivora();
    std::optional<ShownWindow> firstStudio;
    ASSERT_TRUE(waitUntil([&] { return (firstStudio = studioOf(first)).has_value(); },
                          std::chrono::seconds(30)))
        << "no Studio on the first display";
    // The first launch writes the built-in workspaces; the second copy starts from them.
    ASSERT_TRUE(waitUntil([&] { return onDisk().size() == 5; }, std::chrono::seconds(10)));
    const Pid second = startPivora(second_->name());
    std::optional<ShownWindow> secondStudio;
    ASSERT_TRUE(
        waitUntil([&] { return (secondStudio = studioOf(second, secondX_.get())).has_value(); },
                  std::chrono::seconds(30)))
        << "no Studio on the second display";
    // Its windows settle where the window manager puts them.
    waitUntil(testing::unchangedFor([&] {
        const auto one = studioOf(first), other = studioOf(second, secondX_.get());
        return std::pair(one ? std::optional(one->rect) : std::nullopt,
                         other ? std::optional(other->rect) : std::nullopt);
    }));
    firstStudio = studioOf(first);
    secondStudio = studioOf(second, secondX_.get());
    ASSERT_TRUE(firstStudio && secondStudio);

    newGroupIn(*firstStudio, name());
    ASSERT_TRUE(waitUntil([&] { return onDisk().size() == 6; }, std::chrono::seconds(10)))
        << "the first copy's group was not saved";
    const Uuid firstsGroup = onDisk().back().id;

    // The second copy never saw that group; its save keeps it all the same.
    newGroupIn(*secondStudio, second_->name());
    ASSERT_TRUE(waitUntil([&] { return onDisk().size() == 7; }, std::chrono::seconds(10)))
        << "the second copy's save lost the first's group, or saved nothing";
    const auto groups = onDisk();
    EXPECT_TRUE(std::any_of(groups.begin(), groups.end(),
                            [&](const WorkspaceGroup& g) { return g.id == firstsGroup; }));
    EXPECT_EQ(groups[0].name, "Deep Work");
}

} // namespace
} // namespace vantory
