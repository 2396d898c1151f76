/*
 * Builds a dark QPalette from a few base colours, with the bevel shades derived from them, so that
 * widgets drawing with palette roles fit the Studio's window background.
 */
#include "ui/StudioLook.h"

namespace vantory {

QPalette studioDarkPalette() {
    const QColor field = QColor::fromRgbF(0.118f, 0.125f, 0.141f);
    const QColor button = QColor::fromRgbF(0.161f, 0.169f, 0.188f);
    const QColor text = QColor::fromRgbF(0.93f, 0.94f, 0.96f);
    const QColor dimmed = QColor::fromRgbF(0.55f, 0.57f, 0.62f);
    const QColor accent = QColor(0x38, 0xBD, 0xF8);
    QPalette p;
    p.setColor(QPalette::Window, studioWindowBackground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, field);
    p.setColor(QPalette::AlternateBase, button);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, QColor(0x0B, 0x12, 0x1A));
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Link, accent);
    // lighter and darker scale the HSV value: the button's 0.188 becomes about 0.263 at
    // lighter(140) and 0.157 at darker(120), so the bevels follow the button colour when it
    // changes.
    p.setColor(QPalette::Light, button.lighter(140));
    p.setColor(QPalette::Midlight, button.lighter(120));
    p.setColor(QPalette::Mid, button.darker(120));
    p.setColor(QPalette::Dark, studioWindowBackground.darker(140));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group writes the active, inactive and disabled groups alike, so this has
    // to come after the calls above, which would overwrite the dimmed text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    return p;
}

} // namespace vantory
