/*
 * Builds the texts a terminal session starts from, a shell script or a Warp launch configuration,
 * and the names of the files that hold them. Values from a slot pass through a quoting function
 * for the format they land in, and titles for the script also lose their control characters. File
 * names join a shared prefix, a short form of the slot's id and an extension. The same naming
 * serves to work out which existing files no longer belong to an active slot.
 */
#include "core/TerminalScripts.h"

#include "core/Text.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utf8proc.h>

namespace vantory::TerminalLaunchPlanner {

namespace {

// Calls f(codePoint, bytes) for each code point; an invalid byte arrives as U+FFFD.
template <typename F> void forEachCodePoint(std::string_view s, F&& f) {
    for (std::size_t i = 0; i < s.size();) {
        utf8proc_int32_t cp = -1;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                  static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
        // One bad byte is replaced and skipped, then decoding resumes at the next, so callers that
        // copy the bytes they are handed produce valid UTF-8.
        if (n <= 0) {
            f(char32_t{0xFFFD}, std::string_view("\xEF\xBF\xBD"));
            i += 1;
        } else {
            f(static_cast<char32_t>(cp), s.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        }
    }
}

// The C0 range, DEL and the C1 range. Line feeds and tabs are among them.
bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Printable in the sense of YAML: these may stand raw inside a double-quoted scalar. U+0085,
// U+2028 and U+2029 are line breaks to older YAML readers, so they are escaped as well.
bool yamlPrintable(char32_t c) {
    if (c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::string hexEscape(char32_t c) {
    char buf[16];
    if (c <= 0xFF)
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
    else if (c <= 0xFFFF)
        std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
    else
        std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(c));
    return buf;
}

// The terminal sequence that sets the window title: ESC ] 0 ; title BEL. The title is an argument
// and not part of the format, so "%" or a backslash in it is printed as it stands. The space at
// the end separates that argument.
constexpr std::string_view kTitlePrintf = "printf '\\033]0;%s\\007' ";

} // namespace

std::string shortID(const Uuid& id) {
    return id.shortLowerHex();
}

std::string launcherBaseName(const Uuid& id) {
    return std::string(launcherPrefix) + shortID(id);
}

std::string shellQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added, and the quoting opened again: it's becomes 'it'\''s'. Empty text gives '', which
        // is still one word.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string yamlQuoted(std::string_view text) {
    std::string out = "\"";
    forEachCodePoint(text, [&](char32_t c, std::string_view bytes) {
        switch (c) {
        case '\\':
            out += "\\\\";
            return;
        case '"':
            out += "\\\"";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
        }
        // Characters from U+00A0 up mostly stay readable in the file; the remaining control
        // characters and the special line breaks are written as escapes.
        if (yamlPrintable(c))
            out += bytes;
        else
            out += hexEscape(c);
    });
    out += '"';
    return out;
}

std::string withoutControlCharacters(std::string_view text) {
    std::string out;
    forEachCodePoint(text, [&](char32_t c, std::string_view bytes) {
        // Nothing takes the place of what is dropped: "a\tb" becomes "ab". An invalid byte comes
        // through as U+FFFD, which is no control character.
        if (!isControl(c)) out += bytes;
    });
    return out;
}

std::string scriptContents(std::string_view workingDirectory,
                           const std::vector<std::string>& commands, std::string_view windowTitle) {
    // A BEL inside the title would end the sequence early and spill the rest into the window,
    // hence the removal before quoting.
    const std::string titleLine =
        std::string(kTitlePrintf) + shellQuoted(withoutControlCharacters(windowTitle));
    std::string out;
    out += "#!/bin/zsh\n";
    out += "# Managed by Vantory\n";
    // The ":-" form falls back to zsh when SHELL is unset and also when it is empty.
    out += "VANTORY_SHELL=\"${SHELL:-/bin/zsh}\"\n";
    // A folder that cannot be entered does not stop the session; it goes on in the folder the
    // script was started in.
    out += "cd " + shellQuoted(workingDirectory) + " || true\n";
    out += titleLine + "\n";
    if (!commands.empty()) {
        // The login shell's start-up files may set their own title, so the inner script sets it
        // again before the commands.
        std::string inner = titleLine;
        for (const auto& command : commands)
            inner += "\n" + command;
        // The inner script is quoted as a whole although its title is quoted already, since two
        // shells read it in turn. All commands share one interactive login shell, so a "cd" in the
        // first holds for the second, but not for the shell started below.
        out += "\"$VANTORY_SHELL\" -ilc " + shellQuoted(inner) + "\n";
    }
    // Replaces the script with a login shell, so the session stays open once the commands are
    // done.
    out += "exec \"$VANTORY_SHELL\" -l\n";
    return out;
}

std::string warpLaunchConfigurationYAML(std::string_view name, std::string_view title,
                                        std::string_view workingDirectory,
                                        const std::vector<std::string>& commands) {
    std::string out;
    out += "---\n";
    out += "name: " + yamlQuoted(name) + "\n";
    out += "windows:\n";
    out += "  - tabs:\n";
    out += "      - title: " + yamlQuoted(title) + "\n";
    out += "        layout:\n";
    out += "          cwd: " + yamlQuoted(workingDirectory) + "\n";
    // The key is left out when there are no commands, instead of standing with no value. The
    // indentation in these strings is the YAML structure: "commands" must line up with "cwd".
    if (!commands.empty()) {
        out += "          commands:\n";
        for (const auto& command : commands)
            out += "            - exec: " + yamlQuoted(command) + "\n";
    }
    return out;
}

std::vector<std::string> expectedLauncherFileNames(const std::set<Uuid>& activeSlotIDs,
                                                   std::string_view extension) {
    std::vector<std::string> names;
    names.reserve(activeSlotIDs.size());
    // One name for each id, in the set's order; the extension is passed without its dot.
    for (const auto& id : activeSlotIDs)
        names.push_back(launcherBaseName(id) + "." + std::string(extension));
    return names;
}

std::vector<std::string> staleLauncherFileNames(const std::vector<std::string>& names,
                                                const std::set<Uuid>& activeSlotIDs,
                                                std::string_view extension) {
    const auto expectedList = expectedLauncherFileNames(activeSlotIDs, extension);
    const std::unordered_set<std::string> expected(expectedList.begin(), expectedList.end());
    const std::string suffix = "." + std::string(extension);
    std::vector<std::string> stale;
    for (const auto& name : names) {
        const std::string_view n = name;
        // A name must have both the prefix and the extension to be stale, so other files in the
        // folder are not listed. Without active slots, every name that has both is stale.
        if (n.starts_with(launcherPrefix) && n.ends_with(suffix) && !expected.contains(name))
            stale.push_back(name);
    }
    return stale;
}

} // namespace vantory::TerminalLaunchPlanner
