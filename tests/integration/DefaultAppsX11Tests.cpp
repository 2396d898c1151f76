// A fresh start on a desktop whose default web browser, text editor and file manager are set (as
// mimeapps.list sets them): the first built-in workspace opens those three applications and
// tiles them in its layout.

#include "PivoraX11Fixture.h"

#include "core/LayoutTemplates.h"

namespace vantory {
namespace {

class DefaultAppsX11Test : public PivoraX11Test {
protected:
    // Three stand-ins, each the default for one role.
    void installDefaults() {
        const fs::path apps = root_ / "share" / "applications";
        fs::create_directories(apps);
        const struct {
            const char* id;
            const char* exec;
            const char* type;
        } roles[] = {
            {"stand-in-browser", "xlogo -geometry 300x200+10+10 %u", "x-scheme-handler/https"},
            {"stand-in-editor", "xclock -geometry 300x200+30+30 %F", "text/plain"},
            {"stand-in-files", "xeyes -geometry 300x200+50+50 %U", "inode/directory"},
        };
        std::ofstream mimeapps(root_ / "config" / "mimeapps.list");
        mimeapps << "[Default Applications]\n";
        for (const auto& r : roles) {
            std::ofstream(apps / (std::string(r.id) + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=" << r.id << "\nExec=" << r.exec
                << "\nMimeType=" << r.type << ";\n";
            mimeapps << r.type << "=" << r.id << ".desktop\n";
        }
    }
    Pid startWithDefaults() {
        auto pid =
            processes_.spawn("env", {"DISPLAY=" + name(), "HOME=" + (root_ / "home").string(),
                                     "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                     "XDG_DATA_HOME=" + (root_ / "data").string(),
                                     "XDG_DATA_DIRS=" + (root_ / "share").string() + ":/usr/share",
                                     PIVORA_EXECUTABLE});
        EXPECT_TRUE(pid);
        programs_.push_back(pid.value_or(0));
        return pid.value_or(0);
    }
    // A process of that name started by the program (or handed to us when it detached).
    static std::optional<Pid> started(const std::string& comm, Pid program) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state;
            Pid parent = 0;
            if (stat >> pid >> name >> state >> parent && name == "(" + comm + ")" &&
                (parent == program || parent == getpid()))
                return std::stoi(pid);
        }
        return std::nullopt;
    }
};

TEST_F(DefaultAppsX11Test, TheFirstBuiltInOpensAndTilesTheDefaultApplications) {
    installDefaults();
    const Pid pivora = startWithDefaults();
    ASSERT_TRUE(waitUntil([&] { return trayIconOf(pivora).has_value(); }, std::chrono::seconds(30)))
        << "the tray icon never docked";
    ASSERT_NO_FATAL_FAILURE(closeStudio(pivora));
    // "Deep Work", the first workspace, sits on the slice straight up.
    ASSERT_NO_FATAL_FAILURE(applyTopSlice(pivora));

    // Browser, editor and files, each in its slot of the layout.
    const auto slots = rects(LayoutTemplate::mainPlusTwo);
    const char* programs[] = {"xlogo", "xclock", "xeyes"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(programs[i]);
        std::optional<Pid> app;
        ASSERT_TRUE(waitUntil([&] { return (app = started(programs[i], pivora)).has_value(); },
                              std::chrono::seconds(30)))
            << "not started";
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const auto& w : windowsOf(*app)) {
                    const Point c = w.rect.center();
                    if (c.x > slots[i].x * 1920 && c.x < slots[i].maxX() * 1920 &&
                        c.y > slots[i].y * 1080 && c.y < slots[i].maxY() * 1080 &&
                        w.rect.width > slots[i].width * 1920 * 0.8)
                        return true;
                }
                return false;
            },
            std::chrono::seconds(30)))
            << "not in its slot";
    }
}

} // namespace
} // namespace vantory
