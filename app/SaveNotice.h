#pragma once

// What the Studio says about the workspaces file when what it shows is not simply what is on
// disk: a save that failed, a file that cannot be read, or a damaged file that was set aside;
// and about the settings file when a write of it failed.

#include "app/StoreValues.h"

#include <optional>
#include <string>

namespace vantory {

struct SaveNotice {
    enum class Tone { problem, information };
    Tone tone;
    std::string title;
    std::string detail;
    friend bool operator==(const SaveNotice&, const SaveNotice&) = default;
};

// None when there is nothing to say.
std::optional<SaveNotice> saveNotice(const WorkspaceSaveState& state);
// The same for the settings file; none while it holds the settings.
std::optional<SaveNotice> settingsSaveNotice(const WorkspaceSaveState& state);

} // namespace vantory
