/*
 * Turns the stored fields of a slot or group into short display texts. The two kind lookups go by
 * the bundle id, and most of the slot functions ask them first, so that leftover terminal or
 * browser fields say nothing about an application of another kind. The label helpers yield an
 * optional text, which firstOf and joinedPair combine into detail lines. slotSummary builds on the
 * same helpers for a whole group and picks one of three forms, depending on how often application
 * names repeat. Nothing here keeps state or changes its input.
 */
#include "core/SlotDescriptions.h"

#include "core/BrowserLaunchPlanner.h"
#include "core/TerminalLaunchPlanner.h"
#include "core/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace vantory {

namespace {

constexpr std::string_view kDot = " \u00B7 ";
constexpr std::string_view kTimes = " \u00D7";

// Folds "not set", empty and all-blank into one case, so callers need to test only the optional. A
// text such as "  Work " comes back as "Work".
std::optional<std::string> nonBlankTrimmed(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    std::string t = text::trimmed(*s);
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<std::string> folderLabelOf(const LayoutSlot& s) {
    return TerminalLaunchPlanner::folderLabel(s.workingDirectory);
}
std::optional<std::string> commandLabelOf(const LayoutSlot& s) {
    return TerminalLaunchPlanner::commandLabel(s.startupCommand);
}
std::optional<std::string> urlLabelOf(const LayoutSlot& s) {
    return BrowserLaunchPlanner::shortURLLabel(s.startupURL);
}

// Takes callables rather than values, so a label is computed only when all earlier ones came back
// empty. The fold over the comma operator runs left to right, which makes the argument order the
// order of preference. Once result is set, the remaining callables are skipped.
template <typename... Opts> std::optional<std::string> firstOf(Opts&&... options) {
    std::optional<std::string> result;
    ((result ? void() : void(result = std::forward<Opts>(options)())), ...);
    return result;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// With both present the result is "a · b"; with one, that one alone and no separator. With
// neither, b is returned, which is then empty too.
std::optional<std::string> joinedPair(const std::optional<std::string>& a,
                                      const std::optional<std::string>& b) {
    if (a && b) return *a + std::string(kDot) + *b;
    return a ? a : b;
}

} // namespace

std::optional<TerminalAppKind> terminalKind(const LayoutSlot& slot) {
    return terminalAppKind(slot.bundleID);
}
std::optional<ChromiumBrowserKind> browserKind(const LayoutSlot& slot) {
    return chromiumBrowserKind(slot.bundleID);
}

bool hasTerminalSetup(const LayoutSlot& slot) {
    return terminalKind(slot) &&
           (nonBlankTrimmed(slot.workingDirectory) || nonBlankTrimmed(slot.startupCommand));
}

// An address counts only if normalizedURL accepts it, so a non-blank text it rejects does not make
// a setup.
bool hasBrowserSetup(const LayoutSlot& slot) {
    return browserKind(slot) && (nonBlankTrimmed(slot.browserProfileDirectory) ||
                                 BrowserLaunchPlanner::normalizedURL(slot.startupURL));
}

// Prefers the readable profile name and falls back to the folder. A profile name that is blank
// counts as missing.
std::optional<std::string> browserProfileLabel(const LayoutSlot& slot) {
    if (!browserKind(slot)) return std::nullopt;
    if (auto name = nonBlankTrimmed(slot.browserProfileName)) return name;
    return nonBlankTrimmed(slot.browserProfileDirectory);
}

std::optional<std::string> terminalDetailText(const LayoutSlot& slot) {
    if (!terminalKind(slot)) return std::nullopt;
    return joinedPair(folderLabelOf(slot), commandLabelOf(slot));
}

std::optional<std::string> browserDetailText(const LayoutSlot& slot) {
    if (!browserKind(slot)) return std::nullopt;
    return joinedPair(browserProfileLabel(slot), urlLabelOf(slot));
}

// Picks a single detail, unlike terminalDetailText and browserDetailText, which may join two. The
// address needs the browser test here because urlLabelOf looks only at the stored text, while
// browserProfileLabel tests the kind itself. With no detail at all the application name stands
// alone, without a trailing dot.
std::string detailText(const LayoutSlot& slot) {
    const bool browser = browserKind(slot).has_value();
    auto detail =
        firstOf([&] { return browserProfileLabel(slot); },
                [&] { return browser ? urlLabelOf(slot) : std::nullopt; },
                [&] { return commandLabelOf(slot); }, [&] { return folderLabelOf(slot); });
    if (!detail) return slot.appName;
    return slot.appName + std::string(kDot) + *detail;
}

std::string areaPercentText(const LayoutSlot& slot) {
    // std::round rounds halves away from zero.
    double n = std::round(slot.rect.width * slot.rect.height * 100);
    // Zero, negative and tiny areas end up as 1 as well. A slot of 0.5 by 0.25 gives 12.5, rounded
    // to 13, while 0.1 by 0.1 stays at 1.
    if (!(n >= 2)) n = 1; // also catches NaN
    // Printed rather than cast: a product of huge stored sizes must not overflow an integer.
    char buffer[400];
    // The largest finite double has 309 digits before the point, so 400 characters hold it with
    // the percent sign and the terminator.
    std::snprintf(buffer, sizeof buffer, "%.0f%%", n);
    return buffer;
}

bool hasTerminalSetup(const WorkspaceGroup& group) {
    return std::any_of(group.slots.begin(), group.slots.end(),
                       [](const LayoutSlot& s) { return hasTerminalSetup(s); });
}
bool hasBrowserSetup(const WorkspaceGroup& group) {
    return std::any_of(group.slots.begin(), group.slots.end(),
                       [](const LayoutSlot& s) { return hasBrowserSetup(s); });
}
bool hasLaunchSetup(const WorkspaceGroup& group) {
    return hasTerminalSetup(group) || hasBrowserSetup(group);
}

// Three forms, tried in order: one application several times, repeated applications of which at
// least two slots have a setup, and a plain list. Unnamed slots do not count towards repetition,
// and a group without a single named slot shows its stored subtitle instead.
std::string slotSummary(const WorkspaceGroup& group) {
    std::vector<std::string> names;
    for (const auto& s : group.slots)
        if (!s.appName.empty()) names.push_back(s.appName);
    if (names.empty()) return group.subtitle;
    // Names compare as the model compares texts: under canonical equivalence.
    std::set<std::string> distinct;
    // The set serves only for counting. The texts shown come from the slots as they are spelled
    // there, not from the normalized copies.
    for (const auto& n : names)
        distinct.insert(text::nfc(n));

    // The profile shown for a browser slot, from its name or else its folder.
    auto profileOf = [](const LayoutSlot& s) -> std::optional<std::string> {
        return browserKind(s) ? browserProfileLabel(s) : std::nullopt;
    };

    // One application, at least twice: the name, the count, then what tells the slots apart. Two
    // slots named "Chrome" with the profiles "Work" and "Home" give "Chrome ×2 · Work, Home".
    // Slots without a label are left out, so there may be fewer labels than the count says; with
    // none the text ends after the count.
    if (distinct.size() == 1 && names.size() >= 2) {
        std::vector<std::string> labels;
        for (const auto& s : group.slots) {
            auto label =
                firstOf([&] { return profileOf(s); }, [&] { return urlLabelOf(s); },
                        [&] { return commandLabelOf(s); }, [&] { return folderLabelOf(s); },
                        [&] { return s.preferredWindowTitle; });
            if (label) labels.push_back(*label);
        }
        std::string out = names.front() + std::string(kTimes) + std::to_string(names.size());
        if (!labels.empty()) out += std::string(kDot) + joined(labels, ", ");
        return out;
    }

    // Some name repeats among others. When two or more slots carry a setup, the labels replace the
    // names, since a repeated name would not tell those slots apart. Here a command goes before an
    // address, and a slot without a label falls back to its application name. With fewer than two
    // setups the plain list below is used.
    if (distinct.size() < names.size()) {
        const auto withSetup =
            std::count_if(group.slots.begin(), group.slots.end(), [](const LayoutSlot& s) {
                return hasTerminalSetup(s) || hasBrowserSetup(s);
            });
        if (withSetup >= 2) {
            std::vector<std::string> labels;
            for (const auto& s : group.slots) {
                auto label =
                    firstOf([&] { return profileOf(s); }, [&] { return commandLabelOf(s); },
                            [&] { return urlLabelOf(s); }, [&] { return folderLabelOf(s); },
                            [&] { return std::optional<std::string>(s.appName); });
                if (label && !label->empty()) labels.push_back(*label);
            }
            if (!labels.empty()) return joined(labels, kDot);
        }
    }

    // The plain list keeps slot order and repeats, with the profile in brackets: "Chrome (Work) ·
    // Notes".
    std::vector<std::string> entries;
    for (const auto& s : group.slots) {
        std::string entry = s.appName;
        if (auto profile = profileOf(s)) entry += " (" + *profile + ")";
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    return joined(entries, kDot);
}

} // namespace vantory
