/*
 * Turns a terminal slot into the plan for opening its session. The planning function recognises
 * the terminal, resolves the folder, splits the startup command into lines and composes the title,
 * then fills the plan variant that suits the terminal. Script and configuration texts are built by
 * the functions of TerminalScripts and travel inside the plan with the paths they belong at. The
 * label helpers shorten the folder and the first command for the composed title. The ready-made
 * agent group at the end fills the same slot fields that planning reads.
 */
#include "core/TerminalLaunchPlanner.h"

#include "core/SlotDescriptions.h"
#include "core/Text.h"

#include <utf8proc.h>

namespace vantory {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";
// Counted in grapheme clusters, not bytes; a label of exactly 20 still fits.
constexpr std::size_t kLabelLimit = 20;

// CR LF counts as two breaks, which leaves an empty piece between them; commandLines drops it.
bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Splits at every code point for which isSeparator holds; empty pieces are kept.
template <typename Pred> std::vector<std::string> splitAt(std::string_view s, Pred isSeparator) {
    // Starting with one piece keeps back() valid and makes an empty string give one empty piece.
    // "a\n\nb" split at line breaks gives "a", "" and "b".
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < s.size();) {
        utf8proc_int32_t cp = -1;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                  static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
        // A byte that does not decode is taken alone and kept as it is, never as a separator, so
        // the loop always moves forward.
        const std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 1;
        if (n > 0 && isSeparator(static_cast<char32_t>(cp)))
            pieces.emplace_back();
        else
            pieces.back().append(s.substr(i, len));
        i += len;
    }
    return pieces;
}

} // namespace

std::optional<std::string> windowTitle(const TerminalLaunchPlan& plan) {
    return std::visit(
        [](const auto& p) -> std::optional<std::string> {
            // The test must be made at compile time: WarpNewWindowURIPlan has no windowTitle
            // member, so the other branch would not compile for it.
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, WarpNewWindowURIPlan>)
                return std::nullopt;
            else
                return p.windowTitle;
        },
        plan);
}

namespace TerminalLaunchPlanner {

std::string trimmingTrailingSlashes(std::string_view path) {
    // The last character is left alone, so "/" stays "/" and "///" becomes "/"; an empty path
    // stays empty.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string joinedPath(std::string_view base, std::string_view component) {
    const std::string b = trimmingTrailingSlashes(base);
    // One leading slash goes, so "/a/" and "/b" join to "/a/b". An empty component leaves the base
    // with a slash at its end.
    if (component.starts_with('/')) component.remove_prefix(1);
    // The root already ends in its slash; the general form below would give "//b".
    if (b == "/") return "/" + std::string(component);
    return b + "/" + std::string(component);
}

std::string resolvedWorkingDirectory(const std::optional<std::string>& folder,
                                     std::string_view homeDirectory, bool trim) {
    std::string home = trimmingTrailingSlashes(homeDirectory.empty() ? "/" : homeDirectory);
    if (!folder) return home;
    const std::string t = trim ? text::trimmed(*folder) : *folder;
    if (t.empty()) return home;
    std::string result;
    if (t == "~")
        result = home;
    else if (t.starts_with("~/"))
        result = joinedPath(home, std::string_view(t).substr(2));
    else if (t.starts_with('/'))
        result = t;
    else
        result = joinedPath(home, t);
    // Needed again after the branches: "~/" joins an empty component to the home folder and gives
    // "/home/me/", and an absolute folder is taken over with its slashes.
    return trimmingTrailingSlashes(result);
}

std::vector<std::string> commandLines(const std::optional<std::string>& startupCommand) {
    std::vector<std::string> lines;
    if (!startupCommand) return lines;
    for (const auto& piece : splitAt(*startupCommand, isLineBreak)) {
        std::string t = text::trimmed(piece);
        if (!t.empty()) lines.push_back(std::move(t));
    }
    return lines;
}

std::optional<std::string> folderLabel(const std::optional<std::string>& folder) {
    if (!folder) return std::nullopt;
    const std::string t = text::trimmed(*folder);
    if (t.empty()) return std::nullopt;
    // The home shorthand is shown as typed; this function has no home path to put in its place.
    if (t == "~") return t;
    const std::string p = trimmingTrailingSlashes(t);
    const auto slash = p.rfind('/');
    const std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    // With the trailing slashes gone, the last part is empty just for "/", which is then its own
    // label. "/home/me/api/" gives "api".
    if (last.empty() || last == "/") return p;
    return last;
}

std::optional<std::string> commandLabel(const std::optional<std::string>& startupCommand) {
    const auto lines = commandLines(startupCommand);
    if (lines.empty()) return std::nullopt;
    const std::string& first = lines.front();
    // Just the first command is used, whole when it fits. Otherwise its first two words are tried,
    // then the first alone: "npm run dev -- --port 3000" has 26 characters and becomes "npm run".
    if (text::graphemeCount(first) <= kLabelLimit) return first;
    std::vector<std::string> words;
    for (auto& w : splitAt(first, [](char32_t c) { return text::isWhitespaceOrNewline(c); }))
        if (!w.empty()) words.push_back(std::move(w));
    if (words.empty()) return first;
    if (words.size() == 1) return words.front();
    std::string two = words[0] + " " + words[1];
    if (text::graphemeCount(two) <= kLabelLimit) return two;
    // The first word is returned uncut, so a label can be longer than the limit.
    return words.front();
}

std::string windowTitle(const LayoutSlot& slot) {
    if (slot.preferredWindowTitle) {
        // Control characters go before trimming, so blanks that stood behind one are trimmed too.
        // A title with nothing left falls through to the composed one.
        std::string preferred = text::trimmed(withoutControlCharacters(*slot.preferredWindowTitle));
        if (!preferred.empty()) return preferred;
    }
    const auto folder = folderLabel(slot.workingDirectory);
    const auto cmd = commandLabel(slot.startupCommand);
    std::string composed;
    // For the folder "/home/me/api" and the command "npm test" the title is "api · npm test".
    if (folder && cmd)
        composed = *folder + std::string(kSeparator) + *cmd;
    else if (folder)
        composed = *folder;
    else if (cmd)
        composed = *cmd;
    composed = withoutControlCharacters(composed);
    if (!composed.empty()) return composed;
    std::string name = withoutControlCharacters(slot.appName);
    if (!name.empty()) return name;
    return "Terminal";
}

std::string percentEncodedPath(std::string_view path) {
    static constexpr std::string_view kKept = "@!$'()*,-./:;_~";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte, so "é" in UTF-8 becomes "%C3%A9", and "%" itself becomes "%25". The
    // unsigned type matters: with a signed char, bytes above 0x7F would give negative indexes into
    // kHex.
    for (unsigned char c : path) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::optional<TerminalLaunchPlan> plan(const LayoutSlot& slot, std::string_view homeDirectory,
                                       std::string_view launchersDirectory,
                                       const std::optional<std::string>& exactWorkingDirectory) {
    // This overload looks at the published emulators, so the result depends on them as well as on
    // the arguments.
    const auto kind = terminalAppKind(slot.bundleID);
    if (!kind) return std::nullopt;
    // A given exact folder is neither trimmed nor expanded; "~" in it would stay a plain name.
    const std::string wd = exactWorkingDirectory
                               ? *exactWorkingDirectory
                               : resolvedWorkingDirectory(slot.workingDirectory, homeDirectory);
    const auto cmds = commandLines(slot.startupCommand);
    const std::string title = windowTitle(slot);
    // Derived from the slot's id alone, so planning the same slot again names the same files.
    const std::string base = launcherBaseName(slot.id);
    const std::string scriptPath =
        joinedPath(launchersDirectory, base + "." + std::string(scriptExtension));

    switch (*kind) {
    case TerminalAppKind::appleTerminal:
    case TerminalAppKind::iterm2:
    case TerminalAppKind::emulator:
        return CommandScriptPlan{scriptPath, scriptContents(wd, cmds, title), title};
    case TerminalAppKind::ghostty:
        // Without commands no script is needed: the folder goes in the plan directly, and both
        // script fields stay empty together.
        if (cmds.empty()) return GhosttyNewWindowPlan{wd, std::nullopt, std::nullopt, title};
        return GhosttyNewWindowPlan{wd, scriptPath, scriptContents(wd, cmds, title), title};
    case TerminalAppKind::warp:
    case TerminalAppKind::warpPreview: {
        // Both Warp rows of kKinds have a scheme and a configurations folder, so the optionals
        // dereferenced here and below hold values.
        const std::string scheme(*urlScheme(*kind));
        // A bare URI carries a folder and nothing else, so commands or a title of the slot's own
        // call for a configuration file, and so does a folder set in the slot. An exact folder
        // passed in does not count by itself; it still becomes the URI's path.
        const bool makesConfiguration =
            !cmds.empty() ||
            (slot.preferredWindowTitle && !text::isBlank(*slot.preferredWindowTitle)) ||
            (slot.workingDirectory && !text::isBlank(*slot.workingDirectory));
        if (!makesConfiguration)
            return WarpNewWindowURIPlan{scheme +
                                        "://action/new_window?path=" + percentEncodedPath(wd)};
        const std::string folder = joinedPath(homeDirectory, *launchConfigurationsPath(*kind));
        // The same base serves as the configuration's name, its file name and the end of the
        // launch URI; they must stay in step.
        return WarpLaunchConfigPlan{
            base, joinedPath(folder, base + "." + std::string(launchConfigurationExtension)),
            warpLaunchConfigurationYAML(base, title, wd, cmds), scheme + "://launch/" + base,
            title};
    }
    }
    // Every enumerator returns above; this is for a value outside the enum.
    return std::nullopt;
}

WorkspaceGroup aiQuadGroup(std::string_view name, std::string_view bundleID,
                           std::string_view appName, std::string_view workingDirectory) {
    struct Agent {
        // Fractions of the whole: x, y, width and height, so the four together tile it without
        // overlap.
        NormalizedRect rect;
        const char* title;
        const char* command;
    };
    static constexpr Agent kAgents[] = {
        {{0, 0, 0.5, 0.5}, "Agent 1 \u00B7 agy", "agy"},
        {{0.5, 0, 0.5, 0.5}, "Agent 2 \u00B7 claude", "claude"},
        {{0, 0.5, 0.5, 0.5}, "Agent 3 \u00B7 codex", "codex"},
        {{0.5, 0.5, 0.5, 0.5}, "Agent 4 \u00B7 chatgpt", "chatgpt"},
    };
    WorkspaceGroup group;
    group.id = Uuid::random();
    group.name = std::string(name);
    group.symbolName = "terminal.fill";
    group.accentHex = "#30D158";
    group.isSticky = true;
    group.gap = 8;
    group.outerPadding = 8;
    for (const auto& agent : kAgents) {
        LayoutSlot slot;
        // New ids on each call keep the launcher files of two such groups apart, as those are
        // named after the slot's id.
        slot.id = Uuid::random();
        slot.bundleID = std::string(bundleID);
        slot.appName = std::string(appName);
        // A preferred title wins in windowTitle, so the four windows can be told apart although
        // they share one folder.
        slot.preferredWindowTitle = agent.title;
        slot.rect = agent.rect;
        slot.minWidth = 360;
        slot.minHeight = 260;
        slot.workingDirectory = std::string(workingDirectory);
        slot.startupCommand = agent.command;
        group.slots.push_back(std::move(slot));
    }
    // Comes after the loop because the summary is given the group with its slots in place.
    group.subtitle = slotSummary(group);
    return group;
}

} // namespace TerminalLaunchPlanner

} // namespace vantory
