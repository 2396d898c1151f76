/*
 * Gives the window engine tests a base class that builds a store and an engine over a simulated
 * desktop before a test and tears them down after it, plus a wrapper that counts accessibility
 * reads. The engine is built from the store and the fixture's ports, so the fixture has to outlive
 * both and the engine has to go before the store. The helpers act on the simulated desktop
 * directly, without the engine, to set up or inspect its state.
 */
#pragma once

// A window engine on the two-screen desktop fixture, with a store in a temporary folder.

#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "sim/DesktopFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vantory::testing {

// Forwards to the simulated desktop and counts the reads, so a test can show that nothing was
// asked.
class CountingAccessibility final : public Accessibility {
public:
    explicit CountingAccessibility(Accessibility& inner) : inner_(inner) {}
    // Counts copyAttribute and windowNumber calls; writes, actions, trust checks and element
    // creation leave it unchanged.
    int reads = 0;

    bool isProcessTrusted() override { return inner_.isProcessTrusted(); }
    bool requestTrust(bool prompt) override { return inner_.requestTrust(prompt); }
    AXElement applicationElement(Pid pid) override { return inner_.applicationElement(pid); }
    std::optional<AXValue> copyAttribute(const AXElement& element,
                                         std::string_view attribute) override {
        ++reads;
        return inner_.copyAttribute(element, attribute);
    }
    bool setAttribute(const AXElement& element, std::string_view attribute,
                      const AXValue& value) override {
        return inner_.setAttribute(element, attribute, value);
    }
    bool performAction(const AXElement& element, std::string_view action) override {
        return inner_.performAction(element, action);
    }
    std::uint32_t windowNumber(const AXElement& element) override {
        ++reads;
        return inner_.windowNumber(element);
    }
    std::unique_ptr<AXObserver> createObserver(Pid pid, AXNotificationHandler handler) override {
        return inner_.createObserver(pid, std::move(handler));
    }

private:
    // Not owned: the wrapped object must outlive this one.
    Accessibility& inner_;
};

class EngineTest : public ::testing::Test {
protected:
    // Safe to call again inside a test, for a fresh engine and store per case.
    void SetUp() override {
        // The engine was built on the store, so it is released first, and the folder goes last.
        // The desktop in fx is not reset: windows and applications added before a repeated call
        // are still there.
        engine.reset();
        store.reset();
        if (!root.empty()) std::filesystem::remove_all(root);
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/vantory-engine-XXXXXX";
        root = mkdtemp(pattern);
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{fx.scheduler, fx.desktop, fx.desktop, root, {}});
        engine = std::make_unique<WindowEngine>(*store, fx.ports());
        cutoutsChanged = 0;
        engine->onFocusCutoutsChanged = [this] { ++cutoutsChanged; };
    }
    void TearDown() override {
        engine.reset();
        store.reset();
        std::filesystem::remove_all(root);
    }

    SimulatedDesktop& desktop() { return fx.desktop; }
    Screen primary() { return fx.desktop.screens().at(0); }
    Screen secondary() { return fx.desktop.screens().at(1); }
    AXElement element(std::uint32_t number) { return fx.desktop.windowElement(number); }
    // The number must belong to an existing window, as the lookup result is dereferenced directly.
    Rect frameOf(std::uint32_t number) { return fx.desktop.window(number)->frame; }

    std::uint32_t addWindow(Pid owner, Rect frame, std::string title = "Window") {
        SimWindowSpec spec;
        spec.title = std::move(title);
        spec.frame = frame;
        return fx.desktop.addWindow(owner, spec);
    }
    Pid addApp(std::string bundleID, std::string name) {
        SimAppSpec spec;
        spec.bundleID = std::move(bundleID);
        spec.name = std::move(name);
        // Reads spec.name because name has already been moved from.
        spec.bundlePath = "/Applications/" + *spec.name + ".app";
        return fx.desktop.addApplication(spec);
    }
    // The store's copy after repair, found by id.
    std::optional<WorkspaceGroup> storedGroup(const Uuid& id) {
        for (const auto& g : store->groups())
            if (g.id == id) return g;
        return std::nullopt;
    }

    // Declaration order matters: members are destroyed in reverse, so the engine and the store go
    // before the desktop they were built on.
    DesktopFixture fx;
    std::filesystem::path root;
    std::unique_ptr<VantoryStore> store;
    std::unique_ptr<WindowEngine> engine;
    int cutoutsChanged = 0;
};

} // namespace vantory::testing
