/*
 * Holds what a shield has to undo, writes such a record to JSON and back, and picks the group for
 * a meeting. engage stores the hidden applications and the microphone record, and disengage hands
 * them out once and resets the object. The encoder and decoder rely on the same key names and the
 * same table of microphone names, so both sides must change together. Nothing here hides
 * applications or touches a microphone.
 */
#include "core/MeetingShieldState.h"

#include "core/Text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace vantory {

void MeetingShieldState::engage(std::vector<ShieldedApplication> hidden,
                                MicrophoneRecord microphone) {
    // A second engage is ignored so that the first record, the one to be restored, is not
    // overwritten.
    if (isEnabled_) return;
    isEnabled_ = true;
    hiddenApps_ = std::move(hidden);
    microphone_ = std::move(microphone);
}

std::optional<std::pair<std::vector<ShieldedApplication>, MicrophoneRecord>>
MeetingShieldState::disengage() {
    // None means that nothing was engaged, which differs from an engaged shield with an empty
    // list.
    if (!isEnabled_) return std::nullopt;
    auto undo = std::make_pair(std::move(hiddenApps_), std::move(microphone_));
    *this = MeetingShieldState{};
    return undo;
}

namespace {

constexpr std::array<std::pair<MicrophoneState, const char*>, 3> microphoneStates{
    {{MicrophoneState::unknown, "unknown"},
     {MicrophoneState::unmuted, "unmuted"},
     {MicrophoneState::muted, "muted"}}};

} // namespace

std::string encodeShieldUndoRecord(const ShieldUndoRecord& record) {
    nlohmann::json apps = nlohmann::json::array();
    for (const auto& app : record.apps) {
        nlohmann::json a{{"pid", app.pid}, {"bundleID", app.bundleID}};
        // An absent value leaves its key out instead of writing null: the decoder tests only for
        // presence, and reading null as a number would throw.
        if (app.startTime) a["startTime"] = *app.startTime;
        apps.push_back(std::move(a));
    }
    nlohmann::json microphone{{"mutedByPivora", record.mutedMicrophone}};
    if (record.microphone.device) microphone["device"] = *record.microphone.device;
    for (const auto& [state, name] : microphoneStates)
        if (state == record.microphone.previous) microphone["previous"] = name;
    // Names that are not UTF-8 cannot stand in JSON; the encoder replaces what it cannot write.
    return nlohmann::json{{"apps", std::move(apps)}, {"microphone", std::move(microphone)}}.dump(
        2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ShieldUndoRecord> decodeShieldUndoRecord(std::string_view text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    // A missing required key or a value of the wrong type throws, and the catch discards the whole
    // record, so a partly read one never gets out.
    try {
        ShieldUndoRecord record;
        for (const auto& a : json.at("apps")) {
            ShieldedApplication app;
            app.pid = a.at("pid").get<std::int32_t>();
            app.bundleID = a.at("bundleID").get<std::string>();
            if (a.contains("startTime")) app.startTime = a.at("startTime").get<std::uint64_t>();
            record.apps.push_back(std::move(app));
        }
        const auto& microphone = json.at("microphone");
        record.mutedMicrophone = microphone.at("mutedByPivora").get<bool>();
        if (microphone.contains("device"))
            record.microphone.device = microphone.at("device").get<std::string>();
        // Only a missing key falls back to unknown here; a name outside the table matches nothing
        // and leaves the field at its initial value.
        const auto previous = microphone.value("previous", std::string("unknown"));
        for (const auto& [state, name] : microphoneStates)
            if (previous == name) record.microphone.previous = state;
        return record;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string shieldReleasedSubtitle(std::size_t apps, bool restoredMicrophone) {
    return "Restored " + std::to_string(apps) + " apps" +
           (restoredMicrophone ? " & microphone state" : "");
}

std::optional<WorkspaceGroup> chooseMeetingGroup(const std::vector<WorkspaceGroup>& groups,
                                                 const std::optional<Uuid>& meetingGroupID) {
    // An id that matches no group falls through to the name search, then to the first group in the
    // list.
    if (meetingGroupID)
        for (const auto& g : groups)
            if (g.id == *meetingGroupID) return g;
    for (const auto& g : groups)
        if (text::containsCaseInsensitive(g.name, "meeting")) return g;
    if (!groups.empty()) return groups.front();
    return std::nullopt;
}

} // namespace vantory
