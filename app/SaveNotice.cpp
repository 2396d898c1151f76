/*
 * Turns the save state of a stored file into the words the user is shown, or into nullopt when
 * there is nothing to report. Both public functions read only the state they are given, so equal
 * states give equal notices. Each picks the text by the state's kind: a failed write shares its
 * wording through notWritten, while an unreadable file gets its own text with a command to try.
 */
#include "app/SaveNotice.h"

namespace vantory {

namespace {
// A write that failed is tried again until it works: what is in memory says so.
SaveNotice notWritten(const char* title, const char* what, const WorkspaceSaveState& state) {
    // The value of what lands mid-sentence before "are", so it must be a plural noun: "settings"
    // gives "Your latest settings are only in memory".
    return {SaveNotice::Tone::problem, title,
            "Pivora could not write " + state.file + ": " + state.reason + ". Your latest " + what +
                " are only in memory. Pivora tries again every little while, at your next change "
                "and when it quits: free space on the disk or fix the folder."};
}
} // namespace

std::optional<SaveNotice> saveNotice(const WorkspaceSaveState& state) {
    using Kind = WorkspaceSaveState::Kind;
    switch (state.kind) {
    case Kind::failed:
        return notWritten("Changes not saved", "changes", state);
    case Kind::unreadable:
        return SaveNotice{SaveNotice::Tone::problem, "Saved workspaces cannot be read",
                          "Pivora cannot read " + state.file + ": " + state.reason +
                              ". The file is left as it is and the built-in workspaces are shown. "
                              "Make the file readable (for example: chmod u+rw " +
                              state.file +
                              "); your changes here wait in memory and are merged into it at "
                              "your next change."};
    case Kind::saved:
        break;
    }
    // Reached only for Kind::saved: a failed or unreadable state returns above, so the problem is
    // told before the set-aside copy is mentioned.
    if (state.setAsideCopy)
        return SaveNotice{SaveNotice::Tone::information, "Saved workspaces were damaged",
                          state.file + " held no readable workspaces. It was kept as " +
                              *state.setAsideCopy +
                              ", and the built-in workspaces were saved in its place."};
    return std::nullopt;
}

std::optional<SaveNotice> settingsSaveNotice(const WorkspaceSaveState& state) {
    using Kind = WorkspaceSaveState::Kind;
    switch (state.kind) {
    case Kind::failed:
        return notWritten("Settings not saved", "settings", state);
    case Kind::unreadable:
        return SaveNotice{SaveNotice::Tone::problem, "Settings cannot be read",
                          "Pivora cannot read " + state.file + ": " + state.reason +
                              ". The file is left as it is. Make it readable (for example: "
                              "chmod u+rw " +
                              state.file +
                              "); your settings here wait in memory and are merged into it "
                              "then."};
    case Kind::saved:
        break;
    }
    // Saved is the only kind that gets here, and setAsideCopy plays no part in this function.
    return std::nullopt;
}

} // namespace vantory
