/*
 * Turns slots, groups, typed text and slider values into edited copies, labels and limited
 * numbers, with no state kept between calls. Template edits go through rects(): its rectangles are
 * compared with a group's slots to name their layout, or laid over the slots by index to impose
 * one. The editing functions take the group by value, so a caller must store what they return. The
 * text functions count positions from 0 and show them from 1, and they share one boundary:
 * positions 0 to 4 get a trigger hint, later ones a different text.
 */
#include "core/WorkspaceEditRules.h"

#include "core/SlotDescriptions.h"
#include "core/Text.h"

#include <algorithm>
#include <cmath>

namespace vantory::WorkspaceEditRules {

std::string_view shortLabel(LayoutTemplate t) {
    switch (t) {
    case LayoutTemplate::mainPlusTwo:
        return "Big + 2";
    case LayoutTemplate::tripleColumns:
        return "3 Columns";
    case LayoutTemplate::balancedThree:
        return "Half + 2";
    case LayoutTemplate::dualFocus:
        return "2 Split";
    case LayoutTemplate::commandQuad:
        return "4 Grid";
    }
    // Reached only by a value outside the cases above, which then gets an empty label.
    return {};
}

FillApp templateFillApp(std::size_t slotIndex) {
    // The identifiers name roles that the desktop maps to the user's own applications, so the
    // names say the role rather than another desktop's application.
    static constexpr std::array<FillApp, 4> apps{{
        {"com.apple.Safari", "Web Browser"},
        {"com.apple.Notes", "Text Editor"},
        {"com.apple.finder", "Files"},
        {"com.apple.Terminal", "Terminal"},
    }};
    // The index wraps, so slot 4 gets the web browser again and slot 5 the text editor.
    return apps[slotIndex % apps.size()];
}

std::optional<LayoutTemplate> currentTemplate(const std::vector<LayoutSlot>& slots) {
    if (slots.empty()) return std::nullopt;
    for (auto t : allLayoutTemplates) {
        const auto r = rects(t);
        if (r.size() != slots.size()) continue;
        bool matches = true;
        for (std::size_t i = 0; i < r.size() && matches; ++i) {
            const auto& s = slots[i].rect;
            matches = std::abs(s.x - r[i].x) < 0.04 && std::abs(s.y - r[i].y) < 0.04 &&
                      std::abs(s.width - r[i].width) < 0.08 &&
                      std::abs(s.height - r[i].height) < 0.04;
        }
        if (matches) return t;
    }
    return std::nullopt;
}

// Slots are reused by index, not by position on screen. Applying three rectangles to a group with
// one slot keeps that slot at index 0 and adds "Text Editor" and "Files" at 1 and 2, each with a
// fresh id.
WorkspaceGroup applyingTemplate(WorkspaceGroup group, LayoutTemplate t) {
    const auto r = rects(t);
    std::vector<LayoutSlot> slots;
    slots.reserve(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (i < group.slots.size()) {
            slots.push_back(group.slots[i]);
            slots.back().rect = r[i];
            continue;
        }
        const auto fill = templateFillApp(i);
        LayoutSlot slot;
        slot.id = Uuid::random();
        slot.bundleID = std::string(fill.bundleID);
        slot.appName = std::string(fill.appName);
        slot.rect = r[i];
        slot.minWidth = 360;
        slot.minHeight = 260;
        slots.push_back(std::move(slot));
    }
    group.slots = std::move(slots);
    // The new slots must be in the group first, since the summary is made from the group itself.
    group.subtitle = slotSummary(group);
    return group;
}

// With slots over 0...0.58 and 0.58...1, a position of 0.8 is limited to 0.72: the first becomes
// 0.72 wide, the second starts at 0.72 and is 0.28 wide. Slots that touch the split on neither
// side stay as they are.
WorkspaceGroup mainSplitAdjusted(WorkspaceGroup group, double position) {
    if (group.slots.size() < 2) return group;
    const double split = group.slots.front().rect.maxX();
    // Written as a negation so that a NaN edge also returns the group unchanged.
    if (!(split > 0.1 && split < 0.9)) return group;
    const double target = std::clamp(position, 0.3, 0.72);
    for (auto& slot : group.slots) {
        auto& r = slot.rect;
        // Taken before r.x moves, because the second branch needs the old right edge to work out
        // the new width. The 0.18 floor matters only for slots ending before 0.9, as the target
        // never passes 0.72.
        const double right = r.x + r.width;
        if (std::abs(right - split) < 0.04) {
            r.width = target - r.x;
        } else if (std::abs(r.x - split) < 0.04) {
            r.x = target;
            r.width = std::max(right - target, 0.18);
        }
    }
    return group;
}

// An installed name that differs only in case, or is empty, adds nothing: "Terminal" with
// "terminal" stays "Terminal".
std::string slotAppLabel(std::string_view appName,
                         const std::optional<std::string>& installedName) {
    const std::string name(appName);
    if (!installedName) return name + " \u00B7 Not installed: tiled only while open";
    if (installedName->empty() || text::caseFolded(*installedName) == text::caseFolded(name))
        return name;
    if (name.empty()) return *installedName;
    return name + " \u00B7 " + *installedName;
}

// Only the upper end is limited: 5 among three slots gives 2, but -1 stays -1, where
// clampedSlotIndex would give 0.
int effectiveSlotIndex(int selectedSlotIndex, std::size_t slotCount) {
    const int last = slotCount == 0 ? 0 : static_cast<int>(slotCount) - 1;
    return std::min(selectedSlotIndex, last);
}

// With repeated ids the first one wins.
std::optional<int> indexInGroups(const std::vector<WorkspaceGroup>& groups, const Uuid& id) {
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].id == id) return static_cast<int>(i);
    return std::nullopt;
}

int wheelPosition(const std::vector<WorkspaceGroup>& groups, const Uuid& id) {
    return indexInGroups(groups, id).value_or(0);
}

std::string_view triggerLabel(TriggerMode mode) {
    switch (mode) {
    case TriggerMode::optionTab:
        return "Alt + Tab";
    case TriggerMode::capsLock:
        return "Caps Lock";
    case TriggerMode::middleMouse:
        return "middle click";
    case TriggerMode::commandTabReplace:
        return "Super + Tab";
    }
    return {};
}

std::string groupSummary(std::size_t slotCount, std::optional<int> storeIndex, TriggerMode mode,
                         bool live) {
    std::string text = slotCount == 1 ? "1 window" : std::to_string(slotCount) + " windows";
    text += " \u00B7 ";
    // Index 1 reads "pick #2"; index 5 and a group without an index both read "Saved in Studio".
    if (storeIndex && *storeIndex <= 4) {
        const bool holds = mode == TriggerMode::capsLock || mode == TriggerMode::middleMouse;
        text += holds ? "Hold " : "Press ";
        text += triggerLabel(mode);
        text += ", pick #" + std::to_string(*storeIndex + 1);
    } else {
        text += "Saved in Studio";
    }
    if (live) text += " \u00B7 Live now";
    return text;
}

std::string footerHint(int wheelPosition, TriggerMode mode) {
    if (wheelPosition >= 5) return "Click any window above to swap its app.";
    return "Hold " + std::string(triggerLabel(mode)) + ", aim at #" +
           std::to_string(wheelPosition + 1) + ", release to switch.";
}

// Changes at the same position as footerHint, so symbol and text must be altered together.
std::string_view footerSymbol(int wheelPosition) {
    return wheelPosition < 5 ? "scope" : "cursorarrow.click";
}

// The terminal test comes first and decides for a slot that would pass both.
SlotKind slotKind(const LayoutSlot& slot) {
    if (terminalKind(slot)) return SlotKind::terminal;
    if (browserKind(slot)) return SlotKind::chromiumBrowser;
    return SlotKind::other;
}

std::optional<std::string> storedFieldValue(std::string_view typed) {
    auto t = text::trimmed(typed);
    if (t.empty()) return std::nullopt;
    return t;
}

std::string folderRelativeToHome(std::string_view path, std::string_view home) {
    if (path == home) return "~";
    // The character after the home path must be a slash: with home "/home/u", "/home/u/src"
    // becomes "~/src" but "/home/u2" is left whole.
    if (!home.empty() && path.size() > home.size() && path.starts_with(home) &&
        path[home.size()] == '/')
        return "~/" + std::string(path.substr(home.size() + 1));
    return std::string(path);
}

std::optional<std::size_t> clampedSlotIndex(int index, std::size_t slotCount) {
    if (slotCount == 0) return std::nullopt;
    // Tested before the cast, which would turn -1 into a huge index and pick the last slot.
    if (index < 0) return 0;
    return std::min(static_cast<std::size_t>(index), slotCount - 1);
}

bool isSelectedAccent(std::string_view entry, std::string_view accentHex) {
    return text::asciiLowercased(entry) == text::asciiLowercased(accentHex);
}

double spacingValue(double sliderValue) {
    return std::round(sliderValue);
}

std::int64_t gapWholePart(double gap) {
    // Four digits are all the value text has room for; the slider itself only goes to 20.
    constexpr double limit = 9999;
    // std::clamp would let NaN through to the cast, so it is answered first. Infinity becomes
    // 9999, 12.9 becomes 12 and -0.7 becomes 0.
    if (std::isnan(gap)) return 0;
    return static_cast<std::int64_t>(std::trunc(std::clamp(gap, -limit, limit)));
}

std::string gapValueText(double gap) {
    return std::to_string(gapWholePart(gap)) + " pt";
}

std::optional<std::string_view> sessionReuseNote(bool terminalSetup, bool browserSetup) {
    // The combined case has to precede the single ones, or either would hide it.
    if (terminalSetup && browserSetup)
        return "Open terminal and browser windows are reused on switch. Closed ones reopen.";
    if (terminalSetup)
        return "Open terminal sessions are reused on switch. Closed ones reopen automatically.";
    if (browserSetup)
        return "Chosen profiles reuse open windows on switch. Use Relaunch sessions to start "
               "fresh.";
    return std::nullopt;
}

std::string windowTitleCaption(int slotIndex) {
    return "Advanced: target one window of Window " + std::to_string(slotIndex + 1) + " by title";
}

} // namespace vantory::WorkspaceEditRules
