/*
 * Turns a symbol name into one character of an icon font and paints it as text. Lookups go through
 * a single constant table, sorted by name and searched by bisection, so there is nothing to set up
 * and no state that changes. A name missing from the table is no error: it ends in the fallback
 * glyph, and only isKnownSymbol tells the two cases apart. drawSymbol joins the parts: it takes
 * the font for the painter's device, looks up the glyph and draws it centred.
 */
#include "ui/Symbols.h"

#include "ui/KitUnits.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

namespace vantory {

namespace {

// One row of the table. The name views a string literal, so it stays valid for the whole run. The
// glyph is a single UTF-16 unit, which is enough for the table's codes, 0xe002 to 0xf1e1; a code
// above 0xffff would not fit here or in the QChar made from it.
struct SymbolEntry {
    std::string_view name;
    char16_t glyph; // code point in the Material Icons font
};

// Sorted by name. The comment names the Material icon.
constexpr std::array symbolTable{
    SymbolEntry{"apple.logo", 0xe061},                              // fiber_manual_record
    SymbolEntry{"archivebox.fill", 0xe149},                         // archive
    SymbolEntry{"arrow.clockwise", 0xe5d5},                         // refresh
    SymbolEntry{"arrow.down.doc.fill", 0xe2c4},                     // file_download
    SymbolEntry{"arrow.triangle.2.circlepath", 0xe627},             // sync
    SymbolEntry{"arrow.up.right", 0xf1e1},                          // north_east
    SymbolEntry{"arrow.uturn.backward.circle.fill", 0xe8ba},        // settings_backup_restore
    SymbolEntry{"bolt.fill", 0xea0b},                               // bolt
    SymbolEntry{"checkmark", 0xe5ca},                               // check
    SymbolEntry{"checkmark.shield.fill", 0xe8e8},                   // verified_user
    SymbolEntry{"chevron.down", 0xe5cf},                            // expand_more
    SymbolEntry{"chevron.left.forwardslash.chevron.right", 0xe86f}, // code
    SymbolEntry{"chevron.right", 0xe5cc},                           // chevron_right
    SymbolEntry{"circle.lefthalf.filled", 0xeb37},                  // contrast
    SymbolEntry{"cpu", 0xe322},                                     // memory
    SymbolEntry{"cpu.fill", 0xe322},                                // memory
    SymbolEntry{"cursorarrow.click", 0xe762},                       // ads_click
    SymbolEntry{"doc.on.clipboard.fill", 0xe14f},                   // content_paste
    SymbolEntry{"doc.on.doc", 0xe14d},                              // content_copy
    SymbolEntry{"doc.text.fill", 0xe873},                           // description
    SymbolEntry{"drop", 0xe798},                                    // water_drop
    SymbolEntry{"exclamationmark.triangle.fill", 0xe002},           // warning
    SymbolEntry{"folder", 0xe2c7},                                  // folder
    SymbolEntry{"globe", 0xe80b},                                   // public
    SymbolEntry{"hand.tap", 0xe913},                                // touch_app
    SymbolEntry{"light.max", 0xe518},                               // light_mode
    SymbolEntry{"lock.shield", 0xe32a},                             // security
    SymbolEntry{"lock.shield.fill", 0xe32a},                        // security
    SymbolEntry{"macwindow.on.rectangle", 0xe883},                  // flip_to_front
    SymbolEntry{"magnifyingglass", 0xe8b6},                         // search
    SymbolEntry{"person.crop.circle", 0xe853},                      // account_circle
    SymbolEntry{"person.crop.circle.fill", 0xe853},                 // account_circle
    SymbolEntry{"pin.fill", 0xf10d},                                // push_pin
    SymbolEntry{"play.fill", 0xe037},                               // play_arrow
    SymbolEntry{"plus", 0xe145},                                    // add
    SymbolEntry{"plus.viewfinder", 0xe3dc},                         // filter_center_focus
    SymbolEntry{"power", 0xe8ac},                                   // power_settings_new
    SymbolEntry{"rectangle.3.group", 0xe871},                       // dashboard
    SymbolEntry{"rectangle.split.2x2", 0xe8f1},                     // view_quilt
    SymbolEntry{"rectangle.split.3x1.fill", 0xe8f3},                // view_week
    SymbolEntry{"scope", 0xe1b3},                                   // gps_fixed
    SymbolEntry{"shield.lefthalf.filled.badge.checkmark", 0xf013},  // gpp_good
    SymbolEntry{"shield.slash.fill", 0xe9d4},                       // remove_moderator
    SymbolEntry{"slider.horizontal.3", 0xe429},                     // tune
    SymbolEntry{"sparkles.rectangle.stack.fill", 0xe65f},           // auto_awesome
    SymbolEntry{"square.and.arrow.down", 0xe171},                   // save_alt
    SymbolEntry{"square.grid.2x2", 0xe9b0},                         // grid_view
    SymbolEntry{"square.grid.2x2.fill", 0xe9b0},                    // grid_view
    SymbolEntry{"sun.max.fill", 0xe430},                            // wb_sunny
    SymbolEntry{"terminal", 0xeb8e},                                // terminal
    SymbolEntry{"terminal.fill", 0xeb8e},                           // terminal
    SymbolEntry{"trash", 0xe872},                                   // delete
    SymbolEntry{"video.fill", 0xe04b},                              // videocam
    SymbolEntry{"viewfinder", 0xe3b4},                              // center_focus_strong
    SymbolEntry{"wifi", 0xe63e},                                    // wifi
    SymbolEntry{"xmark", 0xe5cd},                                   // close
};

// The bisection in find works only on sorted names, so an entry in the wrong place stops the build
// instead of making lookups miss. The order is by character and a prefix comes first: "cpu" before
// "cpu.fill", "plus" before "plus.viewfinder". Two equal names would pass this check, and find
// would then return the first of them.
static_assert(std::is_sorted(symbolTable.begin(), symbolTable.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));

// The "apple.logo" entry has this same glyph, so comparing a result with it does not show whether
// a name was known.
constexpr char16_t fallbackGlyph = 0xe061; // fiber_manual_record: a neutral dot

// Returns the entry with exactly this name, or null. lower_bound stops at the first name that is
// not smaller, which can be a different one: "folders" stops at "globe", so the names are compared
// again. A name after "xmark" gives the end, which must be ruled out before it is dereferenced.
// The pointer leads into the constant table and never expires.
const SymbolEntry* find(std::string_view name) {
    auto it = std::lower_bound(symbolTable.begin(), symbolTable.end(), name,
                               [](const SymbolEntry& e, std::string_view n) { return e.name < n; });
    return it != symbolTable.end() && it->name == name ? &*it : nullptr;
}

} // namespace

// Upper and lower case count as different, and no part of a name is matched: "Folder" gives the
// dot although "folder" is in the table.
QChar symbolGlyph(std::string_view symbolName) {
    const auto* e = find(symbolName);
    return QChar(e ? e->glyph : fallbackGlyph);
}

bool isKnownSymbol(std::string_view symbolName) {
    return find(symbolName) != nullptr;
}

// The views point at the table's literals, so callers may keep them after the vector is gone.
std::vector<std::string_view> knownSymbolNames() {
    std::vector<std::string_view> names;
    for (const auto& e : symbolTable)
        names.push_back(e.name);
    return names;
}

QFont symbolFont(double points, const QPaintDevice* device) {
    return deviceFont(symbolFontFamily, points, device);
}

void drawSymbol(QPainter& painter, std::string_view symbolName, const QRectF& box, double points,
                const QColor& color) {
    // The font and pen set below would otherwise stay on the caller's painter and change what it
    // draws next.
    painter.save();
    // The font is requested for the device being painted on, so a widget and an image each get one
    // made for them.
    painter.setFont(symbolFont(points, painter.device()));
    painter.setPen(color);
    // The box only places the glyph; its size comes from the points alone, and nothing scales it
    // to fit. The caller chooses the two together, as the settings rows do with 12 points in a box
    // of 22 by 22.
    painter.drawText(box, Qt::AlignCenter, QString(symbolGlyph(symbolName)));
    painter.restore();
}

} // namespace vantory
