#pragma once

// A slot of a test group: a fresh id, the application and the rectangle a case needs.

#include "core/WorkspaceModel.h"

#include <string>

namespace vantory::testing {

inline LayoutSlot slotAt(NormalizedRect rect, std::string bundleID = "com.example.App") {
    LayoutSlot s;
    s.id = Uuid::random();
    s.bundleID = std::move(bundleID);
    s.appName = "App";
    s.rect = rect;
    s.minWidth = 100;
    s.minHeight = 80;
    return s;
}

} // namespace vantory::testing
