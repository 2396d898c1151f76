/*
 * Gives Qt's accessibility layer a tree for widgets that paint their own parts. The factory makes
 * a ViewAccessible for a widget that is also a PaintedParts, and that interface makes one
 * PartAccessible per index when it is first asked for. A part keeps only its view and index and
 * asks the view again on each query, so it follows what the view holds now. Actions travel the
 * other way, through the part to doAccessibleAction.
 */
#include "ui/PaintedAccessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <mutex>
#include <vector>

namespace vantory {

namespace {

class PartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartAccessible(QWidget* view, int index) : view_(view), index_(index) {}

    // Turns false when the view dies or its list shrinks past this index, and true again if the
    // list grows back. Only the upper bound is tested: child() below lets no negative index
    // through.
    bool isValid() const override {
        const auto* parts = this->parts();
        return parts && index_ < parts->accessiblePartCount();
    }
    // No QObject stands behind a part, so no object's destruction can end the interface;
    // ViewAccessible deletes it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
        case QAccessible::Name:
            return part().name;
        case QAccessible::Description:
            return part().description;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = part().rect;
        // Only the corner is mapped: a part at (10, 20) sized 100 by 30, in a view whose origin is
        // at (500, 300) on screen, gives (510, 320) with the same size.
        return QRect(view_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return isValid() ? part().role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const PaintedPart p = part();
        s.selectable = p.selectable;
        s.selected = p.selected;
        s.focusable = p.focusable;
        s.focused = p.focused;
        // Scrolled out of the view, or the view hidden.
        if (!view_->isVisible() || !view_->visibleRegion().intersects(p.rect)) s.offscreen = true;
        // A hidden view sets both flags; a part merely scrolled out is offscreen alone.
        if (!view_->isVisible()) s.invisible = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The result is a void pointer, so the cast must pick the action base's own address within
        // the object first.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return isValid() ? part().actions : QStringList(); }
    void doAction(const QString& action) override {
        // The list is read afresh, so an action the part has since stopped offering is dropped.
        if (!isValid() || !part().actions.contains(action)) return;
        parts()->doAccessibleAction(index_, action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QWidget* view() const { return view_.data(); }
    int index() const { return index_; }

private:
    PaintedParts* parts() const {
        return view_ ? dynamic_cast<PaintedParts*>(view_.data()) : nullptr;
    }
    // Requires isValid(), which each caller tests first; parts() may be null otherwise.
    PaintedPart part() const { return parts()->accessiblePart(index_); }

    QPointer<QWidget> view_;
    int index_;
};

class ViewAccessible final : public QAccessibleWidget {
public:
    ViewAccessible(QWidget* view, QAccessible::Role role) : QAccessibleWidget(view, role) {}
    ~ViewAccessible() override {
        for (QAccessible::Id id : children_)
            if (id) QAccessible::deleteAccessibleInterface(id);
    }

    // The painted parts stand in for the widget's children here; real child widgets are not
    // listed.
    int childCount() const override {
        const auto* parts = this->parts();
        return parts ? parts->accessiblePartCount() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Asking for child 3 first grows the list to four slots, with 0 to 2 left at 0, meaning
        // not made yet. Later calls find the stored id and return the same interface, so a part
        // keeps its identity.
        if (std::size_t(index) >= children_.size()) children_.resize(std::size_t(index) + 1, 0);
        QAccessible::Id& id = children_[std::size_t(index)];
        if (!id) id = QAccessible::registerAccessibleInterface(new PartAccessible(widget(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* part = dynamic_cast<const PartAccessible*>(child);
        // An interface of another view, or one whose index has fallen off the end, is no child.
        if (!part || part->view() != widget() || part->index() >= childCount()) return -1;
        return part->index();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const auto* parts = this->parts();
        if (!parts) return nullptr;
        // Qt asks in screen coordinates, while the parts' rectangles are in the view's. Where two
        // overlap, the lower index wins.
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0, n = childCount(); i < n; ++i)
            if (parts->accessiblePart(i).rect.contains(at)) return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const auto* parts = this->parts();
        if (!parts || !widget()->hasFocus()) return nullptr;
        const int focused = parts->focusedAccessiblePart();
        return focused >= 0 ? child(focused) : nullptr;
    }

private:
    // None once the view is on its way out.
    const PaintedParts* parts() const { return dynamic_cast<const PaintedParts*>(widget()); }

    // The children made so far, by index; the cache owns them.
    mutable std::vector<QAccessible::Id> children_;
};

// Returning null leaves the object to Qt's other factories. The role is read once, when the
// interface is made.
QAccessibleInterface* paintedFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<QWidget*>(object);
    if (!view) return nullptr;
    auto* parts = dynamic_cast<PaintedParts*>(view);
    return parts ? new ViewAccessible(view, parts->accessibleRole()) : nullptr;
}

} // namespace

void installPaintedAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(paintedFactory); });
}

void notifyPaintedFocus(QWidget* view, int index) {
    if (!QAccessible::isActive() || !view || index < 0) return;
    QAccessibleEvent focus(view, QAccessible::Focus);
    // Qt resolves this number through ViewAccessible::child(), so it must count as
    // accessiblePart() does.
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
    QAccessibleEvent selection(view, QAccessible::Selection);
    selection.setChild(index);
    QAccessible::updateAccessibility(&selection);
}

} // namespace vantory
