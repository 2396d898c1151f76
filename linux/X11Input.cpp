/*
 * Turns X events into callbacks for one event tap, for hot keys and for pointer and key monitors,
 * and posts synthetic input through XTEST. The tap and the hot keys get their input from passive
 * grabs on the root window, counted in grabs_ so that both can hold the same one; the monitors are
 * fed by raw XInput events, selected only while a monitor exists. onEvent routes what the
 * context's listener delivers, and while a tap is installed key events go to it and the hot keys
 * are not consulted. The closures handed out hold a weak reference to alive_ and do nothing once
 * it is gone.
 */
#include "linux/X11Input.h"

#include "linux/X11Screens.h"
#include "linux/X11Window.h"

#include <xcb/xinput.h>
// The XKB header names a member "explicit", which C++ reserves.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vantory {

namespace {

// XCB allocates replies with malloc, so they must go back through free, not delete. A null reply
// is held as an empty pointer, which the callers test.
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// A grab with this mask covers the key under every modifier state, but the server refuses it as a
// whole when another client holds even one of those combinations. acquireLoosely therefore has a
// fallback.
constexpr std::uint16_t anyModifier = XCB_MOD_MASK_ANY;
// Used twice: to select the state events in the constructor and to filter them again in onXkb. A
// part added here takes effect in both places.
constexpr std::uint16_t modifierParts =
    XCB_XKB_STATE_PART_MODIFIER_STATE | XCB_XKB_STATE_PART_MODIFIER_BASE |
    XCB_XKB_STATE_PART_MODIFIER_LATCH | XCB_XKB_STATE_PART_MODIFIER_LOCK;
constexpr std::uint32_t rawPointerEvents = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION |
                                           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;

// The button numbering of the events: 0 left, 1 right, 2 middle, then the extra buttons;
// X numbers them 1 left, 2 middle, 3 right, 4 to 7 the wheel, 8 on.
int buttonNumber(std::uint32_t xButton) {
    switch (xButton) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return 1;
    default:
        // Button 8 gives 3 and 9 gives 4. The wheel's 4 to 7, and 0, give -1, which the callers
        // drop.
        return xButton >= 8 ? static_cast<int>(xButton) - 5 : -1;
    }
}

// The way back from buttonNumber, for posting. MouseButton does not tell the extra buttons apart,
// so other is posted as X button 2, the middle one.
std::uint8_t xButton(MouseButton button) {
    switch (button) {
    case MouseButton::left:
        return 1;
    case MouseButton::right:
        return 3;
    case MouseButton::other:
        return 2;
    }
    return 1;
}

// The pressed-button bits of Screens from an X modifier state.
std::uint32_t pressedButtons(std::uint16_t state) {
    // Right and middle swap places between the two layouts: X button 3 becomes bit value 2 and X
    // button 2 becomes 4. Left and right held together thus give 1 | 2 = 3.
    std::uint32_t buttons = 0;
    if (state & XCB_BUTTON_MASK_1) buttons |= 1;
    if (state & XCB_BUTTON_MASK_3) buttons |= 2;
    if (state & XCB_BUTTON_MASK_2) buttons |= 4;
    return buttons;
}

// Defined by exclusion: an event type added later counts as a mouse type, and postEvent would move
// the pointer for it, unless it is listed here.
bool isMouse(InputEventType t) {
    return t != InputEventType::keyDown && t != InputEventType::keyUp &&
           t != InputEventType::flagsChanged;
}

// The flags passed in are static in the constructor, so a second X11Input in the same process does
// not repeat the messages.
void warnOnce(bool& warned, const char* text) {
    if (warned) return;
    warned = true;
    std::fprintf(stderr, "Pivora: %s\n", text);
}

} // namespace

// What one installed tap holds. The grabs in required were taken all together at installation,
// those in loose as far as they were free; both lists must be passed to release exactly once,
// since grabs_ counts holders.
struct X11Input::Tap {
    EventTapHandler handler;
    std::vector<Grab> required;
    std::vector<Grab> loose;
};

namespace {

// The handle given to the tap's owner: destroying it removes the tap. It holds closures and no
// pointer to X11Input, so it may outlive that object.
class X11EventTap final : public EventTap {
public:
    X11EventTap(std::function<void(const TapInterest&)> setInterest, std::function<void()> remove)
        : setInterest_(std::move(setInterest)), remove_(std::move(remove)) {}
    ~X11EventTap() override { remove_(); }
    // Grabs are not turned off behind our back.
    void enable() override {}
    void setInterest(const TapInterest& interest) override { setInterest_(interest); }

private:
    std::function<void(const TapInterest&)> setInterest_;
    std::function<void()> remove_;
};

} // namespace

// Each extension is optional: without it the matching feature is off and the rest still works. The
// listener is registered last, when the opcodes and flags that onEvent reads are set.
X11Input::X11Input(X11Context& context) : context_(context), keymap_(context.x().xcb()) {
    xcb_connection_t* c = context_.x().xcb();
    static bool warnedXkb = false, warnedXi = false, warnedXTest = false;

    // XKB: modifier and lock changes, and held keys that repeat as presses only.
    const auto* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    // The server accepts other XKB requests only after this version handshake, so it comes first.
    Reply<xcb_xkb_use_extension_reply_t> use(
        xkb && xkb->present
            ? xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr)
            : nullptr);
    if (use && use->supported) {
        // XKB events share this one event code; which event it is stands in the xkbType field,
        // read by onXkb.
        xkbEventBase_ = xkb->first_event;
        // The reply is fetched only to be freed. The flag matters to onKey: without it a held key
        // would send release and press pairs, each release would clear the key from keysDown_, and
        // each repeat would pass as a new press.
        Reply<xcb_xkb_per_client_flags_reply_t>(xcb_xkb_per_client_flags_reply(
            c,
            xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
        // The affect fields name the bits being changed and the details fields give their new
        // values; setting both to the same mask switches these bits on and leaves others as they
        // were.
        xcb_xkb_select_events_details_t details{};
        details.affectState = modifierParts;
        details.stateDetails = modifierParts;
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        // A client that speaks XKB hears of a new keyboard mapping through XKB only, not
        // through the core MappingNotify.
        constexpr std::uint16_t mapParts =
            XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD,
                                  XCB_XKB_EVENT_TYPE_STATE_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                      XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY,
                                  0, 0, mapParts, mapParts, &details);
    } else {
        warnOnce(warnedXkb, "the X server has no XKB: modifier releases go unnoticed");
    }

    // XInput 2.2: raw pointer events for the monitors.
    const auto* xi = xcb_get_extension_data(c, &xcb_input_id);
    Reply<xcb_input_xi_query_version_reply_t> version(
        xi && xi->present
            ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
            : nullptr);
    // The client announces 2.2, but 2.1 is enough: from that version on raw events reach the root
    // window even while another client has a grab. A server answering 2.0 leaves xinputOpcode_
    // unset, and the add-monitor methods then return nullopt.
    if (version && (version->major_version > 2 ||
                    (version->major_version == 2 && version->minor_version >= 1)))
        xinputOpcode_ = xi->major_opcode;
    else
        warnOnce(warnedXi, "the X server has no XInput 2.1: pointer monitors are unavailable");

    const auto* xtest = xcb_get_extension_data(c, &xcb_test_id);
    hasXTest_ = xtest && xtest->present;
    if (!hasXTest_) warnOnce(warnedXTest, "the X server has no XTEST: input cannot be posted");

    listener_ = context_.listen([this](const xcb_generic_event_t& e) { onEvent(e); });
    context_.x().flush();
}

X11Input::~X11Input() {
    *alive_ = false;
    // Cancelled before the state it works on is torn down, so that no event reaches onEvent from
    // here on.
    listener_.cancel();
    // Goes by key and ignores the count: a grab shared by several holders exists once on the
    // server and is given back once.
    for (const auto& [grab, count] : grabs_)
        ungrab(grab);
    // With no monitor left, updateRawSelection computes an empty mask and so deselects the raw
    // events.
    monitors_.clear();
    updateRawSelection();
    context_.x().flush();
}

// ---- Grabs

std::vector<X11Input::Grab> X11Input::grabsFor(const KeyCombination& combination) const {
    // X compares a grab's modifiers exactly, so a grab without the Caps Lock bit does not fire
    // while Caps Lock is on. Hence one grab for each pair of keycode and lock variant: two
    // keycodes and four variants make eight. The list is empty when the keymap has no keycode for
    // the key.
    std::vector<Grab> out;
    const std::uint16_t mods = keymap_.xModifiers(combination.modifiers & modifier::heldMask);
    for (xcb_keycode_t k : keymap_.xKeyCodes(combination.keyCode))
        for (std::uint16_t lock : keymap_.lockVariants())
            out.emplace_back(false, k, static_cast<std::uint16_t>(mods | lock));
    return out;
}

std::vector<X11Input::Grab> X11Input::grabsForButton(int button) const {
    std::vector<Grab> out;
    // Undoes buttonNumber: 0, 1 and 2 become 1, 3 and 2, and the extra buttons shift by five, so 3
    // becomes 8. Only lock bits are added below, so a click with Shift or Control held is not
    // grabbed.
    const std::uint16_t x = button == 2 ? 2 : button == 1 ? 3 : button == 0 ? 1 : button + 5;
    for (std::uint16_t lock : keymap_.lockVariants())
        out.emplace_back(true, x, lock);
    return out;
}

void X11Input::forgetRefusals() {
    // Observers hear nothing unless a refusal was on record, so ordinary mapping changes do not
    // make them retry.
    if (refused_.empty()) return;
    refused_.clear();
    std::weak_ptr<bool> alive = alive_;
    // Posted, so that observers run after the current event has been handled and not in the middle
    // of it. The weak pointer covers an X11Input destroyed before the task runs.
    context_.scheduler().post([this, alive] {
        if (alive.lock()) mayBeFree_.forEach([](const auto& tell) { tell(); });
    });
}

// The calls come from forgetRefusals, on a keyboard mapping change or certain root property
// changes. Refusals that merely grow old in stillRefused are dropped without a call.
std::optional<Subscription>
X11Input::observeHeldCombinationsMayBeFree(std::function<void()> onMaybeFree) {
    return mayBeFree_.add(std::move(onMaybeFree));
}

// Spares the server a round trip for a grab it refused a short while ago.
bool X11Input::stillRefused(const Grab& grab) {
    if (refused_.empty()) return false;
    // refusedAt_ is the time of the first refusal in the set, so the whole set lapses together;
    // one added late is remembered for less than refusalLife.
    if (context_.scheduler().monotonicNow() - refusedAt_ >= refusalLife) {
        refused_.clear();
        return false;
    }
    return refused_.count(grab) > 0;
}

// All or nothing: either each grab in wanted gains a holder, or none does and false is returned.
// An empty list succeeds. On success the same list must later go to release.
bool X11Input::acquire(const std::vector<Grab>& wanted) {
    // Checked before anything is sent, so a known refusal costs no request. Grabs already held are
    // exempt, as they need nothing from the server.
    for (const auto& grab : wanted)
        if (!grabs_.count(grab) && stillRefused(grab)) return false;
    xcb_connection_t* c = context_.x().xcb();
    const xcb_window_t root = context_.x().root();
    // fresh and cookies run in parallel: entry i of one belongs to entry i of the other, and taken
    // below follows the same index.
    std::vector<Grab> fresh;
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto& grab : wanted) {
        if (grabs_.count(grab) || std::find(fresh.begin(), fresh.end(), grab) != fresh.end())
            continue;
        const auto& [button, detail, mods] = grab;
        fresh.push_back(grab);
        // Asynchronous modes keep the keyboard and pointer running during the grab, so no
        // AllowEvents request has to follow an event. owner_events is 0, so the events are
        // reported against the root window.
        if (button)
            cookies.push_back(xcb_grab_button_checked(
                c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                static_cast<std::uint8_t>(detail), mods));
        else
            cookies.push_back(xcb_grab_key_checked(c, 0, root, mods,
                                                   static_cast<xcb_keycode_t>(detail),
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    // Another client's grab of the same combination answers BadAccess; the checks wait for
    // the replies of all requests together.
    std::vector<bool> taken(cookies.size());
    bool all = true;
    // The loop does not stop at the first failure: taken must be known for every request, so that
    // the grabs that did succeed can be undone.
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        taken[i] = context_.x().checked(cookies[i]);
        all = all && taken[i];
    }
    if (!all) {
        if (refused_.empty()) refusedAt_ = context_.scheduler().monotonicNow();
        // Only the grabs requested in this call are undone; those held before keep their count and
        // stay on the server.
        for (std::size_t i = 0; i < fresh.size(); ++i)
            if (taken[i])
                ungrab(fresh[i]);
            else
                refused_.insert(fresh[i]);
        context_.x().flush();
        return false;
    }
    // Counts over wanted, not fresh, so that release with the same list balances. With B held
    // once, wanted {A, A, B} sends one request and leaves A at 2 and B at 2; releasing that list
    // brings A to 0 and B back to 1.
    for (const auto& grab : wanted)
        ++grabs_[grab];
    return true;
}

// Takes what it can get and cannot fail: the result lists the grabs obtained, possibly none, and
// is what the caller must release.
std::vector<X11Input::Grab> X11Input::acquireLoosely(const std::vector<std::uint16_t>& keys) {
    std::vector<Grab> out;
    for (std::uint16_t key : keys) {
        for (xcb_keycode_t k : keymap_.xKeyCodes(key)) {
            std::vector<Grab> any{{false, k, anyModifier}};
            if (acquire(any)) {
                out.push_back(any.front());
                continue;
            }
            // Someone holds a combination of this key: take the combinations still free.
            for (std::uint64_t held : {std::uint64_t{0}, modifier::shift, modifier::control,
                                       modifier::option, modifier::command})
                for (std::uint16_t lock : keymap_.lockVariants()) {
                    // One acquire for each combination, so that a refusal costs that one alone.
                    // With four lock variants this tries 5 x 4 = 20 grabs for a keycode;
                    // combinations of two held modifiers are not among them.
                    std::vector<Grab> one{
                        {false, k, static_cast<std::uint16_t>(keymap_.xModifiers(held) | lock)}};
                    if (acquire(one)) out.push_back(one.front());
                }
        }
    }
    return out;
}

void X11Input::release(const std::vector<Grab>& grabs) {
    for (const auto& grab : grabs) {
        auto it = grabs_.find(grab);
        // Unknown grabs are skipped. A count going from 2 to 1 leaves the grab on the server for
        // its other holder; only going from 1 to 0 reaches ungrab.
        if (it == grabs_.end() || --it->second > 0) continue;
        grabs_.erase(it);
        ungrab(grab);
    }
    context_.x().flush();
}

// Talks to the server only: the caller keeps grabs_ in step and flushes, since the request is
// merely queued here.
void X11Input::ungrab(const Grab& grab) {
    const auto& [button, detail, mods] = grab;
    if (button)
        xcb_ungrab_button(context_.x().xcb(), static_cast<std::uint8_t>(detail),
                          context_.x().root(), mods);
    else
        xcb_ungrab_key(context_.x().xcb(), static_cast<xcb_keycode_t>(detail), context_.x().root(),
                       mods);
}

// Counts distinct grabs, not their holders.
std::size_t X11Input::grabCount() const {
    return grabs_.size();
}

// ---- The tap and the hot keys

std::unique_ptr<EventTap> X11Input::createEventTap(const TapInterest& interest,
                                                   EventTapHandler handler) {
    // One tap at a time: a second call gets null until the first tap's handle is destroyed.
    if (tap_) return nullptr;
    auto requiredFor = [this](const TapInterest& i) {
        std::vector<Grab> out;
        for (const auto& combination : i.combinations) {
            auto g = grabsFor(combination);
            out.insert(out.end(), g.begin(), g.end());
        }
        for (int button : i.buttons) {
            auto g = grabsForButton(button);
            out.insert(out.end(), g.begin(), g.end());
        }
        return out;
    };
    auto tap = std::make_shared<Tap>();
    tap->handler = std::move(handler);
    // A combination whose key has no keycode adds no grabs here and so does not stop the
    // installation, whereas registerHotKey turns such a key down.
    tap->required = requiredFor(interest);
    // A combination another client holds (a window manager's own Alt+Tab) leaves the tap
    // uninstalled, so the engine falls back and says so.
    if (!acquire(tap->required)) return nullptr;
    tap->loose = acquireLoosely(interest.keysWithAnyModifiers);
    tap_ = tap;
    // A release that went to another client while no grab held the key must not make the
    // next press look like a repeat.
    keysDown_.clear();

    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<Tap> weakTap = tap;
    // More lenient than the installation: a combination or button that is refused is left out, and
    // the tap stays installed with the others.
    auto setInterest = [this, alive, weakTap, requiredFor](const TapInterest& next) {
        auto t = weakTap.lock();
        if (!alive.lock() || !t) return;
        // Take the new grabs before letting the old go, so that shared ones never lapse.
        std::vector<Grab> required;
        for (const auto& combination : next.combinations) {
            auto g = grabsFor(combination);
            if (acquire(g)) required.insert(required.end(), g.begin(), g.end());
        }
        for (int button : next.buttons) {
            auto g = grabsForButton(button);
            if (acquire(g)) required.insert(required.end(), g.begin(), g.end());
        }
        auto loose = acquireLoosely(next.keysWithAnyModifiers);
        // A grab in both the old and the new list went from 1 to 2 above and returns to 1 here, so
        // ungrab is not called for it. Releasing first would drop it to 0 and open a gap.
        release(t->required);
        release(t->loose);
        t->required = std::move(required);
        t->loose = std::move(loose);
    };
    // Run by the handle's destructor. The locked pointer keeps the Tap alive to the end, even
    // after tap_ lets go of it; from then on onKey serves the hot keys again.
    auto remove = [this, alive, weakTap] {
        auto t = weakTap.lock();
        if (!alive.lock() || !t) return;
        release(t->required);
        release(t->loose);
        if (tap_ == t) tap_.reset();
    };
    return std::make_unique<X11EventTap>(std::move(setInterest), std::move(remove));
}

std::optional<Subscription> X11Input::registerHotKey(KeyCombination combination,
                                                     std::function<void()> onPressed) {
    auto grabs = grabsFor(combination);
    // Nothing is recorded on failure. The test for an empty list is needed because acquire would
    // accept one, leaving a hot key that cannot fire.
    if (grabs.empty() || !acquire(grabs)) return std::nullopt;
    const int id = nextId_++;
    // The handler sits behind a shared pointer so that onKey can hold on to it during the call,
    // even if the call erases this entry.
    hotKeys_[id] = {combination, std::move(grabs),
                    std::make_shared<std::function<void()>>(std::move(onPressed))};
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, id] {
        if (!alive.lock()) return;
        auto it = hotKeys_.find(id);
        if (it == hotKeys_.end()) return;
        release(it->second.grabs);
        hotKeys_.erase(it);
    });
}

// ---- Events

void X11Input::onEvent(const xcb_generic_event_t& event) {
    // The top bit only marks events sent by another client with SendEvent; without the mask those
    // would match no case.
    const std::uint8_t kind = event.response_type & 0x7f;
    switch (kind) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        // Press and release events have the same layout in XCB, so one cast serves both.
        onKey(reinterpret_cast<const xcb_key_press_event_t&>(event), kind == XCB_KEY_PRESS);
        return;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        onButton(reinterpret_cast<const xcb_button_press_event_t&>(event),
                 kind == XCB_BUTTON_PRESS);
        return;
    case XCB_MAPPING_NOTIFY:
        // The keymap is refreshed first, so that observers retrying after forgetRefusals look up
        // the new keycodes.
        keymap_.refresh();
        forgetRefusals();
        return;
    case XCB_PROPERTY_NOTIFY: {
        const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        auto& x = context_.x();
        // These root properties change when windows come, go or gain focus, or when the window
        // manager changes: moments at which another client may have given up a grab. With no
        // refusal on record the event is of no interest.
        if (!refused_.empty() && changed.window == x.root() &&
            (changed.atom == x.ewmh()->_NET_ACTIVE_WINDOW ||
             changed.atom == x.ewmh()->_NET_CLIENT_LIST ||
             changed.atom == x.ewmh()->_NET_SUPPORTING_WM_CHECK))
            forgetRefusals();
        return;
    }
    case XCB_GE_GENERIC: {
        const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        // Generic events are shared by several extensions, and the opcode tells whose this is. A
        // zero xinputOpcode_ means that XInput is not in use.
        if (xinputOpcode_ && ge.extension == xinputOpcode_) {
            // Raw key, button and motion events agree in the fields read here, so one type serves
            // until event_type is examined.
            const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
            // Each device's own events only: a master's copy would count a motion twice.
            if (raw.deviceid != raw.sourceid) return;
            if (ge.event_type == XCB_INPUT_RAW_KEY_PRESS) {
                onRawKey(static_cast<xcb_keycode_t>(raw.detail));
                return;
            }
            // A click elsewhere is the user's latest input, which activations carry.
            if (ge.event_type == XCB_INPUT_RAW_BUTTON_PRESS) context_.noteUserInput(raw.time);
            onRawPointer(ge.event_type, ge.event_type == XCB_INPUT_RAW_MOTION ? 0 : raw.detail);
        }
        return;
    }
    default:
        // The XKB code is assigned by the server at run time and so cannot be a case label.
        if (xkbEventBase_ && kind == xkbEventBase_) onXkb(event);
        return;
    }
}

void X11Input::onKey(const xcb_key_press_event_t& e, bool press) {
    // A key already in keysDown_ makes the insert fail, which marks a repeat: press, press,
    // release, press gives false, true, then false for the new press. The set is updated before
    // the early returns below, so keys the keymap does not know are tracked too.
    bool repeat = false;
    if (press)
        repeat = !keysDown_.insert(e.detail).second;
    else
        keysDown_.erase(e.detail);
    auto code = keymap_.keyCode(e.detail);
    if (!code) return;
    TapEvent tapEvent;
    tapEvent.event.type = press ? InputEventType::keyDown : InputEventType::keyUp;
    tapEvent.event.keyCode = *code;
    // An X key event carries the modifiers as they stood just before it, so pressing Shift itself
    // does not yet show Shift here.
    tapEvent.event.flags = keymap_.flags(e.state);
    tapEvent.event.isRepeat = repeat;
    tapEvent.pointerLocation =
        pointerToBottomLeft(Point{double(e.root_x), double(e.root_y)}, context_.primaryFrame());
    tapEvent.pressedMouseButtons = pressedButtons(e.state);
    if (tap_) {
        dispatchTap(tapEvent);
        return;
    }
    if (!press || repeat) return;
    // The lock bits are masked off, so that a press caught by one of the lock variants of grabsFor
    // still equals the registered combination.
    const KeyCombination pressed{*code, tapEvent.event.flags & modifier::heldMask};
    for (const auto& [id, hotKey] : hotKeys_) {
        if (hotKey.combination != pressed) continue;
        auto handler = hotKey.onPressed; // it may unregister itself
        (*handler)();
        // Nothing may touch the loop after the call: the handler may have changed hotKeys_ and
        // invalidated the iterator.
        return;
    }
}

void X11Input::onButton(const xcb_button_press_event_t& e, bool press) {
    const int number = buttonNumber(e.detail);
    // Left and right (0 and 1) and the wheel (-1) are dropped here, even when a grab delivered
    // them; the middle button and the extra ones go on.
    if (!tap_ || number < 2) return;
    TapEvent tapEvent;
    tapEvent.event.type = press ? InputEventType::otherMouseDown : InputEventType::otherMouseUp;
    tapEvent.event.button = MouseButton::other;
    tapEvent.event.flags = keymap_.flags(e.state);
    // The same pointer position is passed twice, here measured from the top left and in
    // pointerLocation from the bottom left.
    tapEvent.event.location = context_.toTopLeft(Point{double(e.root_x), double(e.root_y)});
    tapEvent.buttonNumber = number;
    tapEvent.pointerLocation =
        pointerToBottomLeft(Point{double(e.root_x), double(e.root_y)}, context_.primaryFrame());
    tapEvent.pressedMouseButtons = pressedButtons(e.state);
    dispatchTap(tapEvent);
}

void X11Input::onXkb(const xcb_generic_event_t& event) {
    // The type is provisional: xkbType sits at the same place in the XKB events, and the other
    // fields are read only once it has proved to be a state change.
    const auto& any = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
    if (any.xkbType == XCB_XKB_MAP_NOTIFY || any.xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY) {
        keymap_.refresh();
        forgetRefusals();
        return;
    }
    if (any.xkbType != XCB_XKB_STATE_NOTIFY || !(any.changed & modifierParts) || !tap_) return;
    TapEvent tapEvent;
    tapEvent.event.type = InputEventType::flagsChanged;
    // 0xFFFF is passed when the keymap has no code for the key behind the change.
    tapEvent.event.keyCode = keymap_.keyCode(any.keycode).value_or(0xFFFF);
    // Unlike the state of a key event, these are the modifiers after the change, so a Shift press
    // shows Shift.
    tapEvent.event.flags = keymap_.flags(any.mods);
    // Observed, never taken: the decision cannot hold the change back.
    dispatchTap(tapEvent);
}

// The callers check tap_ first; it is dereferenced here without a test.
void X11Input::dispatchTap(const TapEvent& event) {
    auto tap = tap_; // the handler may remove the tap
    tap->handler(event);
}

// ---- Monitors

std::optional<Subscription> X11Input::addGlobalMonitor(InputEventMask mask,
                                                       GlobalMonitorHandler handler) {
    if (!xinputOpcode_) return std::nullopt;
    const int id = nextId_++;
    monitors_[id] = {mask, false, std::make_shared<GlobalMonitorHandler>(std::move(handler))};
    updateRawSelection();
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, id] {
        if (!alive.lock()) return;
        monitors_.erase(id);
        updateRawSelection();
    });
}

std::optional<Subscription> X11Input::addLocalMonitor(InputEventMask mask,
                                                      LocalMonitorHandler handler) {
    if (!xinputOpcode_) return std::nullopt;
    const int id = nextId_++;
    // Whatever the local handler returns is dropped, since raw events are only observed and cannot
    // be held back. The wrapper lets both kinds of monitor share one map.
    auto global = std::make_shared<GlobalMonitorHandler>(
        [handler = std::move(handler)](const InputEvent& e) { handler(e); });
    monitors_[id] = {mask, true, std::move(global)};
    updateRawSelection();
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, id] {
        if (!alive.lock()) return;
        monitors_.erase(id);
        updateRawSelection();
    });
}

void X11Input::updateRawSelection() {
    // Raw pointer events only while someone listens: an idle program hears no motion. Key
    // presses only while a global monitor asks for them.
    std::uint32_t wanted = monitors_.empty() ? 0 : rawPointerEvents;
    // Local monitors are left out because onRawKey does not serve them; asking for keys on their
    // behalf would only wake the program.
    for (const auto& [id, monitor] : monitors_)
        if (!monitor.local && (monitor.mask & eventMask(InputEventType::keyDown)))
            wanted |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS;
    if (wanted == rawSelection_) return;
    rawSelection_ = wanted;
    // The protocol wants the mask words directly after the head, which this layout provides; the 1
    // in the head is their number. A mask of zero deselects everything.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL, 1}, wanted};
    xcb_input_xi_select_events(context_.x().xcb(), context_.x().root(), 1, &selection.head);
    context_.x().flush();
}

// Takes the same path as a motion from the server, so it merges with one already pending.
void X11Input::noteOwnPointerMotion() {
    onRawPointer(XCB_INPUT_RAW_MOTION, 0);
}

void X11Input::onRawPointer(int xiType, std::uint32_t detail) {
    if (monitors_.empty()) return;
    if (xiType == XCB_INPUT_RAW_MOTION) {
        // One pointer read for however many motions arrived together.
        if (motionPending_) return;
        motionPending_ = true;
        std::weak_ptr<bool> alive = alive_;
        context_.scheduler().post([this, alive] {
            if (!alive.lock() || !motionPending_) return;
            motionPending_ = false;
            dispatchMonitors(InputEventType::mouseMoved, MouseButton::left);
        });
        return;
    }
    const bool press = xiType == XCB_INPUT_RAW_BUTTON_PRESS;
    if (!press && xiType != XCB_INPUT_RAW_BUTTON_RELEASE) return;
    const int number = buttonNumber(detail);
    if (number < 0) return; // the wheel
    // A waiting motion is delivered before the button, to keep the order of the input. For motion,
    // motion, press the monitors see one move and then the press, and the posted task finds the
    // flag cleared and does nothing.
    if (motionPending_) {
        motionPending_ = false;
        dispatchMonitors(InputEventType::mouseMoved, MouseButton::left);
    }
    switch (number) {
    case 0:
        dispatchMonitors(press ? InputEventType::leftMouseDown : InputEventType::leftMouseUp,
                         MouseButton::left);
        break;
    case 1:
        dispatchMonitors(press ? InputEventType::rightMouseDown : InputEventType::rightMouseUp,
                         MouseButton::right);
        break;
    default:
        dispatchMonitors(press ? InputEventType::otherMouseDown : InputEventType::otherMouseUp,
                         MouseButton::other);
        break;
    }
}

void X11Input::onRawKey(xcb_keycode_t key) {
    // Observed, never taken: the key also reaches the window that has the focus, which is
    // another application's (this program's windows never take the keyboard).
    const auto code = keymap_.keyCode(key);
    if (!code) return;
    InputEvent event;
    event.type = InputEventType::keyDown;
    event.keyCode = *code;
    // Collected before the calls, because a handler may add or remove monitors and upset the map
    // being walked. The shared pointers keep a handler alive even if an earlier one has just
    // removed it; it is still called this once.
    std::vector<std::shared_ptr<GlobalMonitorHandler>> handlers;
    for (const auto& [id, monitor] : monitors_)
        if (!monitor.local && (monitor.mask & eventMask(InputEventType::keyDown)))
            handlers.push_back(monitor.handler);
    for (const auto& handler : handlers)
        (*handler)(event);
}

void X11Input::dispatchMonitors(InputEventType type, MouseButton button) {
    xcb_connection_t* c = context_.x().xcb();
    // Raw events carry no root position, so the server is asked for it. The answer is the position
    // now, which may lie a little past that of the event, and it costs a blocking round trip for
    // each dispatch.
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, context_.x().root()), nullptr));
    if (!pointer) return;
    InputEvent event;
    event.type = type;
    event.button = button;
    event.location = context_.toTopLeft(Point{double(pointer->root_x), double(pointer->root_y)});
    // The child is the top-level window under the pointer. It splits the monitors: local ones hear
    // of input over this program's windows, global ones of the rest, the bare root included.
    const bool own = isOwnWindow(pointer->child);
    const auto bit = eventMask(type);
    std::vector<std::shared_ptr<GlobalMonitorHandler>> handlers;
    for (const auto& [id, monitor] : monitors_)
        if ((monitor.mask & bit) && monitor.local == own) handlers.push_back(monitor.handler);
    for (const auto& handler : handlers)
        (*handler)(event);
}

bool X11Input::isOwnWindow(xcb_window_t topLevel) {
    if (topLevel == XCB_WINDOW_NONE) return false;
    if (auto it = ownWindows_.find(topLevel); it != ownWindows_.end()) return it->second;
    auto ours = [this](xcb_window_t w) {
        return x11::windowPid(context_.x(), w) == context_.ownPid();
    };
    bool own = ours(topLevel);
    if (!own) {
        // A managed window sits in the window manager's frame.
        xcb_connection_t* c = context_.x().xcb();
        // Only the direct children are looked at, and the search stops at the first match because
        // each one costs a query. If the window has vanished there is no tree, and the answer
        // stays false.
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, topLevel), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && !own; ++i)
                own = ours(children[i]);
        }
    }
    // Window ids are reused: keep the cache small rather than exact forever.
    if (ownWindows_.size() > 256) ownWindows_.clear();
    ownWindows_[topLevel] = own;
    return own;
}

// ---- Posting

std::optional<InputEvent> X11Input::makeKeyEvent(std::uint16_t keyCode, bool keyDown) {
    // A key the layout cannot produce is turned down here, so the caller learns it before posting,
    // where postEvent would drop it silently.
    if (!hasXTest_ || keymap_.xKeyCodes(keyCode).empty()) return std::nullopt;
    InputEvent e;
    e.type = keyDown ? InputEventType::keyDown : InputEventType::keyUp;
    e.keyCode = keyCode;
    return e;
}

std::optional<InputEvent> X11Input::makeMouseEvent(InputEventType type, Point topLeft,
                                                   MouseButton button) {
    if (!hasXTest_ || !isMouse(type)) return std::nullopt;
    InputEvent e;
    e.type = type;
    e.location = topLeft;
    e.button = button;
    return e;
}

void X11Input::postEvent(const InputEvent& event) {
    if (!hasXTest_) return;
    xcb_connection_t* c = context_.x().xcb();
    const xcb_window_t root = context_.x().root();
    if (!isMouse(event.type)) {
        // A change of modifiers has no event of its own in XTEST; it follows from posting the
        // modifier keys. The flags of a posted event are not read either.
        if (event.type == InputEventType::flagsChanged) return;
        auto keys = keymap_.xKeyCodes(event.keyCode);
        if (keys.empty()) return;
        // Where several keycodes produce the key, the first is used, so that press and release
        // name the same one while the keymap stays the same.
        xcb_test_fake_input(c,
                            event.type == InputEventType::keyDown ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                            keys.front(), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        context_.x().flush();
        return;
    }
    // The server makes raw motion of relative moves only: a step there and back is seen by
    // every monitor as a mouse's move would be, and the absolute move then lands exactly.
    for (std::int16_t step : {1, -1})
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, step, 0, 0);
    const Point target = context_.toRoot(event.location);
    // Detail 0 makes this an absolute move on the root, where 1 made the steps above relative. It
    // comes before the button request so that the click lands at the event's location. The casts
    // drop a fraction: 99.7 becomes 99.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                        static_cast<std::int16_t>(target.x), static_cast<std::int16_t>(target.y),
                        0);
    switch (event.type) {
    case InputEventType::leftMouseDown:
    case InputEventType::rightMouseDown:
    case InputEventType::otherMouseDown:
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, xButton(event.button), XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
        break;
    case InputEventType::leftMouseUp:
    case InputEventType::rightMouseUp:
    case InputEventType::otherMouseUp:
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, xButton(event.button), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        break;
    // For a plain move the motion already queued is the whole event.
    default:
        break;
    }
    context_.x().flush();
}

} // namespace vantory
