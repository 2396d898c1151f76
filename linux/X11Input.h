#pragma once

// Input on X11. The event tap is made of passive grabs on the root window (every lock-modifier
// variant) for exactly what the engine would swallow, while XKB state notifications report
// modifier and lock changes without taking them; held keys repeat as presses (detectable
// auto-repeat). Monitors hear XInput2 raw pointer events, which reach us whoever holds a grab;
// global key-down monitors hear raw key presses the same way, without taking them.
// Posted events go through XTEST. Everything arrives through the context's event pump: nothing
// polls.

#include "linux/X11Context.h"
#include "linux/X11Keys.h"
#include "port/HandlerList.h"
#include "port/Input.h"

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

namespace vantory {

class X11Input final : public Input, public TriggerInput {
public:
    explicit X11Input(X11Context& context);
    // Releases every grab it holds.
    ~X11Input() override;
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    // ---- Input
    std::optional<Subscription> addGlobalMonitor(InputEventMask mask,
                                                 GlobalMonitorHandler handler) override;
    // Our own windows' events reach Qt first; a local monitor hears them but cannot swallow.
    std::optional<Subscription> addLocalMonitor(InputEventMask mask,
                                                LocalMonitorHandler handler) override;
    std::optional<InputEvent> makeKeyEvent(std::uint16_t keyCode, bool keyDown) override;
    std::optional<InputEvent> makeMouseEvent(InputEventType type, Point topLeft,
                                             MouseButton button) override;
    void postEvent(const InputEvent& event) override;

    // ---- TriggerInput
    std::unique_ptr<EventTap> createEventTap(const TapInterest& interest,
                                             EventTapHandler handler) override;
    std::optional<Subscription> registerHotKey(KeyCombination combination,
                                               std::function<void()> onPressed) override;
    // Told at the events that forget refusals (below), once something was refused.
    std::optional<Subscription>
    observeHeldCombinationsMayBeFree(std::function<void()> onMaybeFree) override;
    // Reading another client's drag needs the drop protocol, which this backend does not speak.
    std::vector<std::filesystem::path> draggedFileURLs() override { return {}; }

    // The pointer moved over one of the program's own windows. A warped pointer (xdotool, a
    // keyboard pointer tool, a remote desktop) moves no device, so raw motion misses it, but the
    // window under it hears it: the monitors hear it as any other motion.
    void noteOwnPointerMotion();

    // The number of passive grabs held (each lock variant counts).
    std::size_t grabCount() const;

    struct Tap;

private:
    // A passive grab: a key code or a button with an X modifier set (XCB_MOD_MASK_ANY: any).
    using Grab = std::tuple<bool /*button*/, std::uint16_t /*detail*/, std::uint16_t /*mods*/>;
    // The X grabs of a combination, one per lock variant and X key code.
    std::vector<Grab> grabsFor(const KeyCombination& combination) const;
    std::vector<Grab> grabsForButton(int button) const;
    // Takes the grabs (shared between tap and hot keys by count); false, taking none of them,
    // when another client holds one.
    bool acquire(const std::vector<Grab>& grabs);
    // A grab refused not long ago, which nothing X tells of has freed since.
    bool stillRefused(const Grab& grab);
    // Something X tells of may have freed a refused grab: the next attempt asks again, and
    // those who wait for one are told (after this event's turn).
    void forgetRefusals();
    // Takes what it can, one key at a time: any modifiers, else the plain key.
    std::vector<Grab> acquireLoosely(const std::vector<std::uint16_t>& keys);
    void release(const std::vector<Grab>& grabs);
    void ungrab(const Grab& grab);

    void onEvent(const xcb_generic_event_t& event);
    void onKey(const xcb_key_press_event_t& event, bool press);
    void onButton(const xcb_button_press_event_t& event, bool press);
    void onXkb(const xcb_generic_event_t& event);
    void onRawPointer(int xiType, std::uint32_t detail);
    void onRawKey(xcb_keycode_t key);
    void dispatchTap(const TapEvent& event);
    void dispatchMonitors(InputEventType type, MouseButton button);
    bool isOwnWindow(xcb_window_t topLevel);
    void updateRawSelection();

    X11Context& context_;
    x11::Keymap keymap_;
    Subscription listener_;
    std::uint8_t xkbEventBase_ = 0;
    std::uint8_t xinputOpcode_ = 0;
    bool hasXTest_ = false;
    std::map<Grab, int> grabs_;
    // Grabs another client held when last asked. Asking again costs a round trip on every
    // retry of the tap or the hot keys, while the answer changes only when that client lets
    // go, which X tells only indirectly: a new keyboard mapping, another window manager, a
    // client gone, the focus moved. Until then, or until refusalLife passed, they are refused
    // without asking. The life is shorter than the trigger's slow poll (every 20 s, which a
    // coarse timer may bring up to 5 % early), so that each of its ticks asks again: a life as
    // long as the poll made every other tick a wake-up that asked nothing.
    std::set<Grab> refused_;
    MonotonicTime refusedAt_{};
    static constexpr Seconds refusalLife{9.0};
    HandlerList<std::function<void()>> mayBeFree_;
    std::set<xcb_keycode_t> keysDown_;
    std::shared_ptr<Tap> tap_;
    struct HotKey {
        KeyCombination combination;
        std::vector<Grab> grabs;
        std::shared_ptr<std::function<void()>> onPressed;
    };
    std::map<int, HotKey> hotKeys_;
    struct Monitor {
        InputEventMask mask;
        bool local;
        std::shared_ptr<GlobalMonitorHandler> handler;
    };
    std::map<int, Monitor> monitors_;
    int nextId_ = 1;
    std::uint32_t rawSelection_ = 0;
    bool motionPending_ = false;
    std::unordered_map<xcb_window_t, bool> ownWindows_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
