#pragma once

// The one-shot desktop actions of the tactical ring and the menu panel, and the periodic scan for
// coding-agent sessions. One instance, main thread only. Every outcome the user should learn of
// leaves as one toast through onToast; background work hands its result back to the main queue
// and is dropped there when the engine is gone.

#include "app/PackPlacement.h"
#include "app/ShieldRecordLock.h"
#include "app/StoreValues.h"
#include "app/VantoryStore.h"
#include "core/AgentVocabulary.h"
#include "core/FileTree.h"
#include "core/MeetingShieldState.h"
#include "core/WorkspaceModel.h"
#include "port/AgentFolderWatch.h"
#include "port/Applications.h"
#include "port/Archiver.h"
#include "port/AudioInput.h"
#include "port/Compositing.h"
#include "port/FileReveal.h"
#include "port/Haptics.h"
#include "port/ImageCodec.h"
#include "port/OpenPanel.h"
#include "port/Pasteboard.h"
#include "port/ProcessStartTimes.h"
#include "port/ProcessTable.h"
#include "port/RegionCapture.h"
#include "port/SavePanel.h"
#include "port/Scheduler.h"
#include "port/Screens.h"
#include "port/TacticalPanels.h"
#include "port/WindowList.h"
#include "port/Workspace.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

class WindowEngine;

struct TacticalActionsServices {
    Scheduler& scheduler;
    Applications& applications;
    Workspace& workspace;
    Haptics& haptics;
    AudioInput& audioInput;
    ProcessStartTimes& processStartTimes;
    ImageCodec& imageCodec;
    Archiver& archiver;
    FileReveal& fileReveal;
    OpenPanel& openPanel;
    // Lets a scan reuse what it found in folders that did not change.
    AgentFolderWatch& agentFolderWatch;
    // What the scan reads the coding agents' folders through.
    FileTree& agentFiles;
    // The user's home folder, where the coding agents keep their sessions.
    std::filesystem::path home;
    // Where the jump looks for the window a session's agent runs in (a terminal's); without
    // them it brings forward a host application of the session's kind.
    ProcessTable* processTable = nullptr;
    WindowList* windowList = nullptr;
    // The display this run works on: a Meeting Shield record belongs to one display.
    std::string display{};
};

// What Focus Dim and Glass Pin show themselves with and reach the desktop through.
struct TacticalOverlayServices {
    // The primary screen (Focus Dim) and the pointer (where a new pin appears).
    Screens& screens;
    // The Focus Dim overlay and the pin cards.
    TacticalPanels& panels;
    // Without it Focus Dim stays hidden rather than black out the display.
    Compositing& compositing;
    RegionCapture& regionCapture;
    Pasteboard& pasteboard;
    SavePanel& savePanel;
};

// Runs off the main thread, possibly several at once.
using AgentScan =
    std::function<std::vector<AgentSessionInfo>(const std::filesystem::path& home, WallTime now)>;
// Applies the meeting workspace; by default WindowEngine::applyGroup on the screen under the
// pointer, without relaunching sessions and without a completion (so no result toast).
using ApplyWorkspace = std::function<void(const WorkspaceGroup&)>;

class TacticalActionsEngine {
public:
    static constexpr Seconds agentScanInterval{4.0};
    static constexpr Seconds agentScanTolerance{0.8};
    // Where the folder watch tells of changes, scans follow them (no closer together than
    // agentScanInterval), the moments a session's age crosses a limit and the wall clock being
    // set. Where the scheduler cannot tell of the last, this bounds how long a jump of the wall
    // clock can go unnoticed.
    static constexpr Seconds agentScanLongestWait{60.0};
    static constexpr int packedImageQuality = 78;
    // How often a start asks again for a Meeting Shield record that a run still ending holds.
    static constexpr Seconds shieldClaimInterval{0.5};

    // Empty functions take the defaults: the agent scan through the folder watch, and
    // WindowEngine::applyGroup.
    TacticalActionsEngine(VantoryStore& store, WindowEngine& windowEngine,
                          TacticalActionsServices services, TacticalOverlayServices overlays,
                          AgentScan scan = {}, ApplyWorkspace applyWorkspace = {});
    ~TacticalActionsEngine();
    TacticalActionsEngine(const TacticalActionsEngine&) = delete;
    TacticalActionsEngine& operator=(const TacticalActionsEngine&) = delete;

    // Where Meeting Shield keeps what it must undo and Drop & Pack lists its staging folders (the
    // user's data folder); without one nothing is kept. Set it before start.
    void setRecordFolder(std::filesystem::path folder);

    // Adopts a Meeting Shield that an earlier run on this display left on (it reads as on, and
    // the next toggle releases it; nothing on the desktop is changed now), waiting for that run
    // to end first when it still runs. Removes unfinished packs' staging folders of runs that
    // ended. Then scans at once and every agentScanInterval until stop; where the folder watch
    // tells of changes, only when a folder changed, a session's age crosses a limit or the wall
    // clock was set.
    void start();
    // Stops the scans and puts the Focus Dim overlay away; a scan already running still
    // publishes. Meeting Shield, the Focus Dim switch and the pins stay as they are.
    void stop();
    // The program is ending (Quit, a signal, a lost display): the Meeting Shield's steps still
    // waiting for the background run now, on the calling thread, so that its record on disk
    // says what the shield did. The shield itself stays as it is: on stays on, with its record,
    // for the next start on this display to adopt. Nothing is shown and the store is not touched.
    void finishShieldSteps();

    void toggleMeetingShield();
    // Packs the items, or asks for them first when there are none.
    void quickDrop(std::vector<std::filesystem::path> urls);
    void jumpToAgent();

    // Focus Dim: a click-through dim over the usable area of the front window's display, with
    // holes over the windows the user works in.
    void toggleFocusSpotlight();
    // Follows the front window; call it whenever the window engine's cut-outs may have changed.
    void refreshFocusSpotlight();
    // Switches Focus Dim off without a tick or a toast.
    void disableFocusSpotlight();

    // Glass Pin: the user draws a region of the screen, which then floats as a card.
    void startGlassPin();
    void setPinOpacity(const Uuid& id, double opacity);
    void closePin(const Uuid& id);

    std::function<void(const ActionToastPayload&)> onToast = [](const ActionToastPayload&) {};

    VantoryStore& store;
    WindowEngine& windowEngine;
    const MeetingShieldState& meetingShield() const { return meetingShield_; }
    bool isScanning() const { return scanning_; }
    bool hasFocusPanel() const { return focusPanel_ != nullptr; }
    std::size_t pinPanelCount() const { return pinPanels_.size(); }

private:
    // Agent sessions
    void scheduleAgentScan();
    // After a scan: waits for the next change the watch tells of or the next age limit a
    // session crosses, else polls every agentScanInterval.
    void awaitAgentChanges(const std::vector<AgentSessionInfo>& sessions);
    // A scan after the interval left since the last one, in place of the one timed.
    void scanAgentsSoon();
    // The earliest a next scan may come.
    Seconds agentIntervalLeft() const;
    void pollAgents();
    void publishAgentSessions(std::uint64_t generation, std::vector<AgentSessionInfo> sessions);
    void focus(const AgentSessionInfo& session);
    bool focusHostWindow(const AgentSessionInfo& session,
                         const std::vector<ProcessEntry>& processes);
    void focusHostApplication(const AgentSessionInfo& session);
    void reportFocused(const AgentSessionInfo& session);

    // Meeting Shield
    void engageMeetingShield();
    void hideForMeetingShield(std::vector<ShieldedApplication> candidates,
                              std::optional<WorkspaceGroup> group);
    void releaseMeetingShield(std::vector<ShieldedApplication> hidden, MicrophoneRecord microphone);
    // Takes this display's record for this run, asking again while another run holds it.
    void claimMeetingShield();
    void adoptMeetingShield(ShieldUndoRecord record);
    // How many of them were still there to show.
    std::size_t showShieldedApps(const std::vector<ShieldedApplication>& hidden);
    void finishShieldStep();
    std::filesystem::path shieldRecordPath() const;
    std::optional<WorkspaceGroup> meetingGroup() const;

    // Drop & Pack
    void pack(std::vector<std::filesystem::path> urls);
    void packImage(std::filesystem::path source);
    void packArchive(std::vector<std::filesystem::path> items);
    // Opens this run's list of staging folders and removes those of runs that are over.
    void removeAbandonedStaging();
    // live: the engine, or nullptr once it is gone.
    static void finishPack(TacticalActionsEngine* live, FileReveal& reveal, packing::Packed packed,
                           std::string_view title, std::string_view symbol);

    // Focus Dim
    void orderFocusPanelOut();
    void dropFocusPanel();

    // Glass Pin
    void createPin(CapturedImage image, std::string_view title);
    enum class PinView { created, refreshed };
    GlassPinCard pinCard(const GlassPinItem& pin, PinView view);
    void refreshPinView(const Uuid& id);
    void copyPin(const GlassPinItem& pin, std::string_view subtitle);
    void savePinAsPNG(std::shared_ptr<const std::vector<std::uint8_t>> png);

    void hapticTick();
    void toast(std::string title, std::string subtitle, std::string_view symbol,
               std::string_view accent);
    // Runs work in the background and done on the main queue, unless the engine is gone by then.
    template <typename Work, typename Done> void inBackground(Work work, Done done);
    // The same for a step of Meeting Shield's: its steps run one at a time, in order, and those
    // still waiting when the program ends run then (step is told so; done is not run then).
    template <typename Step, typename Done> void shieldStep(Step step, Done done);

    TacticalActionsServices services_;
    TacticalOverlayServices overlays_;
    ApplyWorkspace applyWorkspace_;
    AgentScan scan_;
    MeetingShieldState meetingShield_;
    // A Meeting Shield toggle waits for the sound server; a toggle meanwhile follows once it
    // answered (two cancel out).
    bool meetingShieldBusy_ = false;
    bool pendingShieldToggle_ = false;
    // What an engage that waits for the sound server has hidden.
    std::vector<ShieldedApplication> engagingHidden_;
    // Runs Meeting Shield's background steps (the microphone and the record) one at a time and
    // in order; at the program's end the steps still waiting run on the ending thread.
    class ShieldSteps {
    public:
        using Step = std::function<std::function<void()>(bool ending)>;
        void push(Step step);
        // A background job's share: the first step waiting, if any. What it returns goes to the
        // main queue.
        std::function<void()> runNext();
        // Waits for the step running, then runs the rest here.
        void finish();
        bool finished();

    private:
        std::mutex running_; // held while a step runs
        std::mutex queue_;   // guards the two below
        std::deque<Step> steps_;
        bool ending_ = false;
    };
    std::shared_ptr<ShieldSteps> shieldSteps_ = std::make_shared<ShieldSteps>();
    // This display's record and whether this run owns it; a run without a record folder owns
    // nothing and needs nothing.
    std::shared_ptr<ShieldRecordLock> shieldLock_;
    bool shieldOwned_ = true;
    bool shieldClaiming_ = false;
    TimerHandle shieldClaimRetry_;
    // An engage whose record is being written, before it hid anything.
    bool recordingEngage_ = false;
    std::filesystem::path recordFolder_;
    // This run's list of its packs' staging folders (none without a record folder); held by the
    // packs in flight too.
    std::shared_ptr<const packing::StagingLedger> staging_;
    TimerHandle agentTimer_;
    TimerHandle agentFoldersChanged_;
    TimerHandle wallClockSet_;
    // The wall clock was set since the latest scan started.
    bool wallClockSetInScan_ = false;
    bool scanning_ = false;
    bool pollingAgents_ = false;
    MonotonicTime lastAgentScan_{};
    std::uint64_t scansStarted_ = 0;
    std::uint64_t newestPublishedScan_ = 0;
    std::unique_ptr<FocusDimPanel> focusPanel_;
    std::map<Uuid, std::unique_ptr<GlassPinPanel>> pinPanels_;
    // Hand-offs hold it weakly: expired once the engine is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Last: cancelled first, before anything its handler uses goes.
    Subscription compositingWatch_;
};

template <typename Work, typename Done>
void TacticalActionsEngine::inBackground(Work work, Done done) {
    runInBackground(
        services_.scheduler, std::move(work),
        [alive = std::weak_ptr<int>(alive_), done = std::move(done)](auto result) mutable {
            if (alive.lock()) done(std::move(result));
        });
}

template <typename Step, typename Done>
void TacticalActionsEngine::shieldStep(Step step, Done done) {
    shieldSteps_->push([step = std::move(step), done = std::move(done),
                        alive = std::weak_ptr<int>(alive_),
                        steps = std::weak_ptr<ShieldSteps>(shieldSteps_)](
                           bool ending) mutable -> std::function<void()> {
        auto result = std::make_shared<decltype(step(ending))>(step(ending));
        if (ending) return {};
        return [alive, steps, done = std::move(done), result]() mutable {
            // What a step found is out of date once the program's end has taken over.
            auto live = steps.lock();
            if (alive.lock() && live && !live->finished()) done(std::move(*result));
        };
    });
    services_.scheduler.background([steps = shieldSteps_] { return steps->runNext(); });
}

} // namespace vantory
