#pragma once

// The rules behind editing a workspace in the Studio, as plain functions over values: which
// template a group follows and how one is applied, moving the main split, the pane's summary and
// footer texts, the slot inspector's kinds and field values, and the options' value rules.

#include "core/LayoutTemplates.h"
#include "core/WheelVocabulary.h"
#include "core/WorkspaceModel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory::WorkspaceEditRules {

// ---- Templates

std::string_view shortLabel(LayoutTemplate t);

struct FillApp {
    std::string_view bundleID;
    std::string_view appName;
};
// The application given to a slot that a template adds at `slotIndex` (taken mod 4).
FillApp templateFillApp(std::size_t slotIndex);

// The first template whose rectangles the slots follow within the tolerances (0.04 in x, y and
// height, 0.08 in width); none for no slots or no match.
std::optional<LayoutTemplate> currentTemplate(const std::vector<LayoutSlot>& slots);

// Slots keep everything but their rectangle; missing slots are added with fill applications;
// slots beyond the template are dropped. The subtitle is recomputed.
WorkspaceGroup applyingTemplate(WorkspaceGroup group, LayoutTemplate t);

// The main split moved to `position` (limited to 0.3...0.72) when the first slot ends strictly
// between 0.1 and 0.9; otherwise the group as it is.
WorkspaceGroup mainSplitAdjusted(WorkspaceGroup group, double position);

// ---- Selection and texts

// The selected index limited to the last slot (an empty group counts as last index 0).
int effectiveSlotIndex(int selectedSlotIndex, std::size_t slotCount);
// Where the group sits in the list, 0 when it is not there.
int wheelPosition(const std::vector<WorkspaceGroup>& groups, const Uuid& id);
std::optional<int> indexInGroups(const std::vector<WorkspaceGroup>& groups, const Uuid& id);

std::string_view triggerLabel(TriggerMode mode);
// "3 windows · Press Alt + Tab, pick #2 · Live now"; `storeIndex` none means not stored.
std::string groupSummary(std::size_t slotCount, std::optional<int> storeIndex, TriggerMode mode,
                         bool live);
std::string footerHint(int wheelPosition, TriggerMode mode);
std::string_view footerSymbol(int wheelPosition);

// ---- Slot inspector

enum class SlotKind { terminal, chromiumBrowser, other };
SlotKind slotKind(const LayoutSlot& slot);

// What a slot text field stores for the text typed: trimmed, none when nothing is left.
std::optional<std::string> storedFieldValue(std::string_view typed);
// A chosen folder as stored: the home folder itself is "~", a folder inside it "~/rest", any
// other folder its path unchanged.
std::string folderRelativeToHome(std::string_view path, std::string_view home);
// The index an application pick changes: clamped into the slots; none without slots.
std::optional<std::size_t> clampedSlotIndex(int index, std::size_t slotCount);

// What the slot inspector says of a slot's application, given the name of the installed
// application behind its identifier (none: nothing installed has it): the slot's name; with the
// installed name beside it when they differ (a role such as "Web Browser" and the user's own
// browser); or that nothing installed can start it, so it is arranged only while it runs.
std::string slotAppLabel(std::string_view appName, const std::optional<std::string>& installedName);

// ---- Options

inline constexpr std::array<std::string_view, 6> accentPalette{"#0A84FF", "#30D158", "#FF9F0A",
                                                               "#BF5AF2", "#FF375F", "#64D2FF"};
bool isSelectedAccent(std::string_view entry, std::string_view accentHex);
// The slider's value as stored: rounded to the nearest whole number, halves away from zero.
double spacingValue(double sliderValue);
// The whole part of the gap (cut toward zero) for the value text, kept within what the text can
// show: a value out of the 64-bit range, or not a number, never reaches a conversion.
std::int64_t gapWholePart(double gap);
std::string gapValueText(double gap);
// The note on reused sessions for the group's setups; none when it has neither.
std::optional<std::string_view> sessionReuseNote(bool terminalSetup, bool browserSetup);
std::string windowTitleCaption(int slotIndex);

} // namespace vantory::WorkspaceEditRules
