#pragma once

// The program's virtual key codes and modifier flags in X11 terms: keys by keysym, so that any
// keyboard layout works, and modifiers by the modifier bits the server's mapping gives them.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vantory::x11 {

// The keysym of a virtual key code; none for a code without one here.
std::optional<xcb_keysym_t> keysymForKeyCode(std::uint16_t keyCode);
// The virtual key code of a keysym; none for keys the program has no code for.
std::optional<std::uint16_t> keyCodeForKeysym(xcb_keysym_t keysym);

// The server's keyboard: which X key codes carry which keys, and which modifier bits stand for
// Alt (Option), Super (Command) and Num Lock.
class Keymap {
public:
    explicit Keymap(xcb_connection_t* connection);
    ~Keymap();
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    // Reads the mapping again (after a MappingNotify).
    void refresh();

    // The virtual key code of an X key code (the first keysym of its levels that has one).
    std::optional<std::uint16_t> keyCode(xcb_keycode_t x) const;
    // Every X key code that carries the virtual key.
    std::vector<xcb_keycode_t> xKeyCodes(std::uint16_t keyCode) const;

    // Held-modifier flags (and the lock) from an X modifier state, and back.
    std::uint64_t flags(std::uint16_t state) const;
    std::uint16_t xModifiers(std::uint64_t flags) const;
    // The modifier sets of the locks (Caps Lock, Num Lock) in every combination, 0 included.
    std::vector<std::uint16_t> lockVariants() const;

private:
    xcb_connection_t* conn_;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::unordered_map<xcb_keycode_t, std::uint16_t> codes_;
    std::uint16_t alt_ = XCB_MOD_MASK_1;
    std::uint16_t super_ = XCB_MOD_MASK_4;
    std::uint16_t numLock_ = XCB_MOD_MASK_2;
};

} // namespace vantory::x11
