#include "KitTestSupport.h"

// Registered before main runs, so every test of this program has the QApplication.
[[maybe_unused]] static auto* const kitEnvironment =
    ::testing::AddGlobalTestEnvironment(new vantory::kittest::KitEnvironment);
