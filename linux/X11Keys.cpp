/*
 * Translates between three ways of naming a key: the program's virtual key codes, keysyms, and the
 * X key codes of the connected keyboard. A fixed table links the first two. Keymap walks the
 * server's keyboard through that table to build its own map from X key codes to virtual ones, and
 * finds which modifier bits Alt, Super and Num Lock use. Lookups and modifier conversions then
 * answer from that stored state, so they follow a changed keyboard mapping only after another
 * refresh.
 */
#include "linux/X11Keys.h"

#include "port/Input.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vantory::x11 {

namespace {

struct KeyEntry {
    std::uint16_t code;
    xcb_keysym_t keysym;
};

// The virtual key codes of a US keyboard and the keysyms of the same keys.
constexpr KeyEntry keyTable[] = {
    {0, XK_a},
    {1, XK_s},
    {2, XK_d},
    {3, XK_f},
    {4, XK_h},
    {5, XK_g},
    {6, XK_z},
    {7, XK_x},
    {8, XK_c},
    {9, XK_v},
    {11, XK_b},
    {12, XK_q},
    {13, XK_w},
    {14, XK_e},
    {15, XK_r},
    {16, XK_y},
    {17, XK_t},
    {18, XK_1},
    {19, XK_2},
    {20, XK_3},
    {21, XK_4},
    {22, XK_6},
    {23, XK_5},
    {24, XK_equal},
    {25, XK_9},
    {26, XK_7},
    {27, XK_minus},
    {28, XK_8},
    {29, XK_0},
    {30, XK_bracketright},
    {31, XK_o},
    {32, XK_u},
    {33, XK_bracketleft},
    {34, XK_i},
    {35, XK_p},
    {36, XK_Return},
    {37, XK_l},
    {38, XK_j},
    {39, XK_apostrophe},
    {40, XK_k},
    {41, XK_semicolon},
    {42, XK_backslash},
    {43, XK_comma},
    {44, XK_slash},
    {45, XK_n},
    {46, XK_m},
    {47, XK_period},
    {48, XK_Tab},
    {49, XK_space},
    {50, XK_grave},
    {51, XK_BackSpace},
    {53, XK_Escape},
    {54, XK_Super_R},
    {55, XK_Super_L},
    {56, XK_Shift_L},
    {57, XK_Caps_Lock},
    {58, XK_Alt_L},
    {59, XK_Control_L},
    {60, XK_Shift_R},
    {61, XK_Alt_R},
    {62, XK_Control_R},
    {64, XK_F17},
    {65, XK_KP_Decimal},
    {67, XK_KP_Multiply},
    {69, XK_KP_Add},
    {75, XK_KP_Divide},
    {76, XK_KP_Enter},
    {78, XK_KP_Subtract},
    {81, XK_KP_Equal},
    {82, XK_KP_0},
    {83, XK_KP_1},
    {84, XK_KP_2},
    {85, XK_KP_3},
    {86, XK_KP_4},
    {87, XK_KP_5},
    {88, XK_KP_6},
    {89, XK_KP_7},
    {91, XK_KP_8},
    {92, XK_KP_9},
    {96, XK_F5},
    {97, XK_F6},
    {98, XK_F7},
    {99, XK_F3},
    {100, XK_F8},
    {101, XK_F9},
    {103, XK_F11},
    {109, XK_F10},
    {111, XK_F12},
    {115, XK_Home},
    {116, XK_Page_Up},
    {117, XK_Delete},
    {118, XK_F4},
    {119, XK_End},
    {120, XK_F2},
    {121, XK_Page_Down},
    {122, XK_F1},
    {123, XK_Left},
    {124, XK_Right},
    {125, XK_Down},
    {126, XK_Up},
    {58, XK_Meta_L},
    {61, XK_Meta_R},
};

// xcb allocates replies with malloc, so a unique_ptr holding one must release it with free, not
// delete.
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};

} // namespace

// The first row with the code wins, so row order matters: 58 stands in the table twice and gives
// XK_Alt_L, while the XK_Meta_L row at the end serves only the opposite lookup.
std::optional<xcb_keysym_t> keysymForKeyCode(std::uint16_t keyCode) {
    for (const auto& e : keyTable)
        if (e.code == keyCode) return e.keysym;
    return std::nullopt;
}

std::optional<std::uint16_t> keyCodeForKeysym(xcb_keysym_t keysym) {
    // Letters come as either case.
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    for (const auto& e : keyTable)
        if (e.keysym == keysym) return e.code;
    return std::nullopt;
}

Keymap::Keymap(xcb_connection_t* connection) : conn_(connection) {
    refresh();
}

Keymap::~Keymap() {
    if (symbols_) xcb_key_symbols_free(symbols_);
}

// Runs at construction and again whenever the mapping has to be reread. The old symbol table is
// freed first, and codes_ is emptied so that no key keeps a meaning from the previous layout.
void Keymap::refresh() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    symbols_ = xcb_key_symbols_alloc(conn_);
    codes_.clear();
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    // The counter is an int because max_keycode may be 255, where an 8-bit counter would wrap to 0
    // and never end the loop.
    for (int k = setup->min_keycode; k <= setup->max_keycode; ++k) {
        // Keypad digits sit on the second level (the first is the cursor key without Num
        // Lock); layouts whose digits need Shift have them there too.
        for (int level = 0; level < 4; ++level) {
            const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols_, k, level);
            if (sym == XCB_NO_SYMBOL) continue;
            if (auto code = keyCodeForKeysym(sym)) {
                codes_[static_cast<xcb_keycode_t>(k)] = *code;
                // The lowest level with a known keysym decides. A keypad key with XK_KP_End, then
                // XK_KP_1, finds no row for the first and is stored as 83.
                break;
            }
        }
    }

    // Which modifier bit Alt, Super and Num Lock are on.
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeDeleter<xcb_get_modifier_mapping_reply_t>>
        mapping(xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr));
    // Without a reply the key codes above are already new, but the three modifier bits keep their
    // earlier values.
    if (!mapping) return;
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    auto modifierOf =
        [&](std::initializer_list<xcb_keysym_t> syms) -> std::optional<std::uint16_t> {
        for (int m = 3; m < 8; ++m) // Mod1 to Mod5
            for (int i = 0; i < perModifier; ++i) {
                // The reply is eight rows of perModifier key codes. With 4 per row, m = 6 and i =
                // 1 read keys[25], and a match there returns 1 << 6 = 64, which is Mod4.
                const xcb_keycode_t k = keys[m * perModifier + i];
                // Zero marks an unused slot in the row.
                if (k == 0) continue;
                for (int level = 0; level < 4; ++level) {
                    const xcb_keysym_t s = xcb_key_symbols_get_keysym(symbols_, k, level);
                    if (std::find(syms.begin(), syms.end(), s) != syms.end())
                        return static_cast<std::uint16_t>(1u << m);
                }
            }
        return std::nullopt;
    };
    // When no key carries the keysym, the customary bit is used: Mod1 for Alt, Mod4 for Super,
    // Mod2 for Num Lock.
    alt_ = modifierOf({XK_Alt_L, XK_Alt_R, XK_Meta_L}).value_or(XCB_MOD_MASK_1);
    super_ = modifierOf({XK_Super_L, XK_Super_R}).value_or(XCB_MOD_MASK_4);
    numLock_ = modifierOf({XK_Num_Lock}).value_or(XCB_MOD_MASK_2);
}

std::optional<std::uint16_t> Keymap::keyCode(xcb_keycode_t x) const {
    auto it = codes_.find(x);
    if (it == codes_.end()) return std::nullopt;
    return it->second;
}

// Several X keys may share one virtual code, so all are returned, sorted to give a stable order;
// the result is empty when the keyboard has no such key.
std::vector<xcb_keycode_t> Keymap::xKeyCodes(std::uint16_t keyCode) const {
    std::vector<xcb_keycode_t> out;
    for (const auto& [x, code] : codes_)
        if (code == keyCode) out.push_back(x);
    std::sort(out.begin(), out.end());
    return out;
}

// Num Lock and other bits without a counterpart are dropped, so a shortcut compares equal whether
// Num Lock is on or off.
std::uint64_t Keymap::flags(std::uint16_t state) const {
    std::uint64_t f = 0;
    if (state & XCB_MOD_MASK_SHIFT) f |= modifier::shift;
    if (state & XCB_MOD_MASK_LOCK) f |= modifier::capsLock;
    if (state & XCB_MOD_MASK_CONTROL) f |= modifier::control;
    if (state & alt_) f |= modifier::option;
    if (state & super_) f |= modifier::command;
    return f;
}

std::uint16_t Keymap::xModifiers(std::uint64_t flags) const {
    std::uint16_t m = 0;
    if (flags & modifier::shift) m |= XCB_MOD_MASK_SHIFT;
    if (flags & modifier::capsLock) m |= XCB_MOD_MASK_LOCK;
    if (flags & modifier::control) m |= XCB_MOD_MASK_CONTROL;
    if (flags & modifier::option) m |= alt_;
    if (flags & modifier::command) m |= super_;
    return m;
}

// A passive grab matches the modifier state exactly, so a combination needs one grab per lock
// state. With Num Lock on Mod2 the variants are 0, 2, 16 and 18, each to be combined with the
// combination's own modifiers.
std::vector<std::uint16_t> Keymap::lockVariants() const {
    const std::uint16_t caps = XCB_MOD_MASK_LOCK;
    return {0, caps, numLock_, static_cast<std::uint16_t>(caps | numLock_)};
}

} // namespace vantory::x11
