#pragma once

// A folder watch that reports what the test says changed (everything, on the first check of a
// home), once. Told to (tells), it also tells of a change as inotify does, once per asking.

#include "port/AgentFolderWatch.h"

#include <memory>
#include <optional>
#include <utility>

namespace vantory {

class SimulatedAgentFolderWatch final : public AgentFolderWatch {
public:
    // Reported by the next check, then nothing again.
    AgentFolderChanges pending{false, false, false};
    bool tells = false;

    // Something changed in these sources' folders: reported by the next check, and told.
    void change(AgentFolderChanges changed) {
        pending.claude = pending.claude || changed.claude;
        pending.codex = pending.codex || changed.codex;
        pending.antigravity = pending.antigravity || changed.antigravity;
        untold_ = true;
        tell();
    }

    TimerHandle whenChanged(Scheduler& scheduler, std::function<void()> onChange) override {
        if (!tells) return {};
        scheduler_ = &scheduler;
        waiting_ = std::make_shared<std::function<void()>>(std::move(onChange));
        tell();
        return TimerHandle([waiting = waiting_] { *waiting = nullptr; });
    }

    AgentFolderChanges changesSinceLastCheck(const std::filesystem::path& home) override {
        if (home_ != home) {
            home_ = home;
            pending = {false, false, false};
            return {};
        }
        return std::exchange(pending, AgentFolderChanges{false, false, false});
    }

private:
    // A change is told once, to whoever waits then or waits next.
    void tell() {
        if (!untold_ || !waiting_ || !*waiting_) return;
        untold_ = false;
        scheduler_->post(std::exchange(*waiting_, nullptr));
    }

    std::optional<std::filesystem::path> home_;
    bool untold_ = false;
    Scheduler* scheduler_ = nullptr;
    std::shared_ptr<std::function<void()>> waiting_;
};

} // namespace vantory
