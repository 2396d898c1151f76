#pragma once

// Views that paint their rows, tiles and entries by hand have no child widgets for a screen
// reader to find. Such a view says what it paints that a person can pick or press, and the
// accessible interface made for it presents each of those as a child with its role, name, place
// and state. Nothing here paints, and nothing runs unless a screen reader (or a test) asks.

#include <QAccessible>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace vantory {

// One painted part, as a screen reader sees it.
struct PaintedPart {
    QAccessible::Role role = QAccessible::Button;
    QString name;
    QString description;
    // In the view's coordinates.
    QRect rect;
    bool selectable = false;
    bool selected = false;
    bool focusable = false;
    bool focused = false;
    // What it can do, by action name (QAccessibleActionInterface::pressAction() and the like).
    QStringList actions;
};

class PaintedParts {
public:
    virtual ~PaintedParts() = default;
    // The view's own role (a list, a pane).
    virtual QAccessible::Role accessibleRole() const = 0;
    virtual int accessiblePartCount() const = 0;
    // index < accessiblePartCount().
    virtual PaintedPart accessiblePart(int index) const = 0;
    // One of the part's actions, asked for by a screen reader.
    virtual void doAccessibleAction(int index, const QString& action) = 0;
    // The part that has the keyboard focus while the view has it; -1 for none.
    virtual int focusedAccessiblePart() const { return -1; }
};

// Makes the interfaces for views that are PaintedParts; once is enough, later calls do nothing.
void installPaintedAccessibility();

// Tells a listening screen reader that the part at index took the focus and the selection.
void notifyPaintedFocus(QWidget* view, int index);

} // namespace vantory
