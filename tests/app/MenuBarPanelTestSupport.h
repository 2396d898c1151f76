#pragma once

// A menu panel window that records what its controller asks of it and keeps the view's model,
// so tests can click the panel's buttons and read what it shows.

#include "app/MenuBarPanelModel.h"
#include "app/MenuBarPanelWindow.h"
#include "app/VantoryStore.h"
#include "sim/SimFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace vantory::testing {

class RecordingPanelWindow final : public MenuBarPanelWindow {
public:
    RecordingPanelWindow(VantoryStore& store, std::vector<std::string>& log)
        : store_(store), log_(log) {}

    void setContent(const MenuBarPanelActions& actions) override {
        model = std::make_unique<MenuBarPanelModel>(store_, actions, platform);
        log_.push_back("content");
    }
    Size fittingSize(Size proposal) override {
        proposals.push_back(proposal);
        return {proposal.width, wantedHeight};
    }
    void orderFront(Rect frame) override {
        if (!exists_) ++created;
        exists_ = true;
        visible_ = true;
        frame_ = frame;
        log_.push_back("front " + simlog::rect(frame));
    }
    void orderOut() override {
        visible_ = false;
        log_.push_back("out");
    }
    bool exists() override { return exists_; }
    bool isVisible() override { return visible_; }
    Rect frame() override { return frame_; }

    MenuBarPanelPlatform platform{};
    double wantedHeight = 500;
    int created = 0;
    std::vector<Size> proposals;
    std::unique_ptr<MenuBarPanelModel> model;

private:
    VantoryStore& store_;
    std::vector<std::string>& log_;
    bool exists_ = false;
    bool visible_ = false;
    Rect frame_{};
};

} // namespace vantory::testing
