// How the real program ends: Quit, SIGTERM and SIGINT with the Meeting Shield on, a pack half
// written and the agent scan busy with a large home all leave the desktop as it was; a kill -9
// is undone by the next start; a lost X connection ends it at once with one line.

#include "PivoraX11Fixture.h"

#include "linux/X11InstanceLock.h"
#include "tests/support/HeavyAgentHome.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace vantory {
namespace {

using testing::ClientApp;
using testing::waitUntil;

class PivoraEndsTest : public PivoraX11Test {
protected:
    void SetUp() override {
        PivoraX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v pulseaudio >/dev/null && command -v pactl >/dev/null") != 0)
            GTEST_SKIP() << "pulseaudio and pactl are not installed";
        home_ = root_ / "home";
        pulseDir_ = root_ / "pulse";
        fs::create_directories(pulseDir_);
        auto pulse = processes_.spawn(
            "env",
            {"HOME=" + pulseDir_.string(), "XDG_RUNTIME_DIR=" + pulseDir_.string(),
             "XDG_CONFIG_HOME=" + pulseDir_.string(), "pulseaudio", "-n", "--daemonize=no",
             "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes", "-L",
             "module-native-protocol-unix socket=" + (pulseDir_ / "native").string() +
                 " auth-anonymous=1",
             "-L", "module-null-source source_name=testmic"},
            {.nullStdio = true});
        ASSERT_TRUE(pulse);
        helpers_.push_back(*pulse);
        ASSERT_TRUE(waitUntil([&] { return pactl("get-default-source") == "testmic"; },
                              std::chrono::seconds(20)))
            << "no sound server";
        ASSERT_EQ(pactl("get-source-mute testmic"), "Mute: no");

        // A home with years of coding-agent sessions: the scans are busy.
        agenthome::buildHeavyAgentHome(home_, std::chrono::system_clock::now(),
                                       agenthome::HeavyAgentHomeSpec::heavy());
        // Large enough that packing it takes a while, incompressible so that it cannot go fast.
        std::ofstream big(home_ / "big.bin", std::ios::binary);
        std::mt19937_64 rng(7);
        std::vector<std::uint64_t> block(1 << 16);
        for (int i = 0; i < 800; ++i) {
            for (auto& v : block)
                v = rng();
            big.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * sizeof(block[0])));
        }
        big.close();

        for (const char* at : {"60x15+40+600", "60x15+700+650"}) {
            xterms_.push_back(
                std::make_unique<ClientApp>(processes_, *x_, ClientApp::Kind::xterm, at, name()));
            ASSERT_NE(xterms_.back()->window(), 0u);
        }
    }

    std::string pactl(const std::string& arguments) {
        const std::string command = "PULSE_SERVER=unix:" + (pulseDir_ / "native").string() +
                                    " pactl " + arguments + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            ::pclose(pipe);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

    // The program, its standard error in a file of the test's.
    Pid start() {
        const std::string command = "exec env DISPLAY=" + name() + " HOME=" + home_.string() +
                                    " XDG_CONFIG_HOME=" + (root_ / "config").string() +
                                    " XDG_DATA_HOME=" + (root_ / "data").string() +
                                    " PULSE_SERVER=unix:" + (pulseDir_ / "native").string() + " " +
                                    PIVORA_EXECUTABLE + " 2>>" + log().string();
        auto pid = processes_.spawn("sh", {"-c", command});
        EXPECT_TRUE(pid);
        programs_.push_back(pid.value_or(0));
        const Pid pivora = pid.value_or(0);
        EXPECT_TRUE(
            waitUntil([&] { return trayIconOf(pivora).has_value(); }, std::chrono::seconds(60)))
            << "the tray icon never docked";
        EXPECT_TRUE(waitUntil([&] { return studioOf(pivora).has_value(); }));
        return pivora;
    }
    fs::path log() const { return root_ / "pivora.log"; }
    std::string said() const {
        std::ifstream in(log());
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Lines written since the offset, without the leak checker's account of its suppressions
    // (sanitised builds only).
    long saidLines(std::size_t offset) const {
        std::istringstream in(said().substr(offset));
        long count = 0;
        bool inSummary = false;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("-----")) {
                inSummary = !inSummary;
                continue;
            }
            if (!inSummary && !line.empty()) ++count;
        }
        return count;
    }

    bool xtermsShown() {
        for (const auto& t : xterms_)
            if (!x11::isViewable(*x_, t->window()) || x11::isMinimized(*x_, t->window()))
                return false;
        return true;
    }
    bool xtermsHidden() {
        for (const auto& t : xterms_)
            if (x11::isViewable(*x_, t->window())) return false;
        return true;
    }
    bool stagingLeft() {
        for (const auto& e : fs::directory_iterator(home_))
            if (e.path().filename().string().starts_with(".vantory-")) return true;
        return false;
    }

    // A slice of the tactical ring by its number, as a user fires it: Ctrl held, Tab, the digit.
    void fireTactical(Pid pivora, const char* digit) {
        xdotool({"keydown", "ctrl", "key", "Tab"});
        ASSERT_TRUE(waitUntil([&] { return windowOfSize(pivora, 560, 610).has_value(); }))
            << "no wheel";
        xdotool({"key", digit, "keyup", "ctrl"});
        ASSERT_TRUE(waitUntil([&] { return !windowOfSize(pivora, 560, 610).has_value(); }));
    }

    // The Meeting Shield on, a pack of the big file under way.
    void busy(Pid pivora) {
        fireTactical(pivora, "1");
        ASSERT_TRUE(waitUntil([&] { return xtermsHidden(); }, std::chrono::seconds(20)))
            << "the shield hid nothing";
        ASSERT_TRUE(waitUntil([&] { return pactl("get-source-mute testmic") == "Mute: yes"; },
                              std::chrono::seconds(20)));

        fireTactical(pivora, "4");
        // The open dialog takes the path typed into it.
        std::optional<ShownWindow> dialog;
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& w : windowsOf(pivora))
                if (w.rect.width >= 300 && w.rect.height >= 200 &&
                    x11::windowTitle(*x_, w.id) != "Pivora Studio" &&
                    !windowOfSize(pivora, 560, 96))
                    return (dialog = w).has_value();
            return false;
        })) << "no open dialog";
        auto typePath = [&] {
            xdotool({"windowactivate", "--sync", std::to_string(dialog->id)});
            xdotool({"key", "ctrl+a"});
            xdotool({"type", "--delay", "5", (home_ / "big.bin").string()});
            xdotool({"key", "Return"});
        };
        typePath();
        // On a busy machine the first keys can reach the dialog before its field has the
        // focus; typed again while the dialog still stands, as a user would.
        if (!waitUntil([&] { return stagingLeft(); }, std::chrono::seconds(10)) &&
            x11::isViewable(*x_, dialog->id))
            typePath();
        ASSERT_TRUE(waitUntil([&] { return stagingLeft(); }, std::chrono::seconds(30)))
            << "no pack started; the dialog "
            << (x11::isViewable(*x_, dialog->id) ? "still stands" : "is gone");
    }

    // After an orderly end: the desktop as it was before the program made its changes.
    void expectEverythingUndone() {
        EXPECT_TRUE(waitUntil([&] { return xtermsShown(); }, std::chrono::seconds(10)))
            << "hidden xterms left";
        EXPECT_EQ(pactl("get-source-mute testmic"), "Mute: no");
        EXPECT_FALSE(stagingLeft()) << "a staging folder was left";
        EXPECT_FALSE(fs::exists(home_ / "big.zip")) << "an unfinished archive was published";
    }

    fs::path home_;
    fs::path pulseDir_;
};

TEST_F(PivoraEndsTest, QuitAndSignalsEndInOrderAndPutTheDesktopBack) {
    for (const char* how : {"Quit", "SIGTERM", "SIGINT"}) {
        SCOPED_TRACE(how);
        const Pid pivora = start();
        ASSERT_NO_FATAL_FAILURE(busy(pivora));
        if (std::string(how) == "SIGTERM") {
            ::kill(pivora, SIGTERM);
        } else if (std::string(how) == "SIGINT") {
            ::kill(pivora, SIGINT);
        } else {
            ASSERT_NO_FATAL_FAILURE(quitFromTray(pivora));
        }
        auto exit = processes_.waitForExit(pivora, Seconds(60));
        ASSERT_TRUE(exit) << "did not end";
        EXPECT_TRUE(exit->succeeded())
            << "exit " << exit->code << (exit->bySignal ? " (signal)" : "");
        programs_.clear();
        expectEverythingUndone();
        const std::string text = said();
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
        EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
    }
}

TEST_F(PivoraEndsTest, AKilledProgramIsUndoneByTheNextStart) {
    const Pid first = start();
    ASSERT_NO_FATAL_FAILURE(busy(first));
    ::kill(first, SIGKILL);
    ASSERT_TRUE(processes_.waitForExit(first, Seconds(20)));
    programs_.clear();
    // What the kill left behind.
    EXPECT_TRUE(xtermsHidden());
    EXPECT_EQ(pactl("get-source-mute testmic"), "Mute: yes");
    EXPECT_TRUE(stagingLeft());

    const Pid second = start();
    EXPECT_TRUE(waitUntil([&] { return xtermsShown(); }, std::chrono::seconds(20)))
        << "hidden xterms left";
    EXPECT_TRUE(waitUntil([&] { return pactl("get-source-mute testmic") == "Mute: no"; },
                          std::chrono::seconds(20)));
    EXPECT_TRUE(waitUntil([&] { return !stagingLeft(); }, std::chrono::seconds(20)))
        << "the staging folder was left";
    ::kill(second, SIGTERM);
    auto exit = processes_.waitForExit(second, Seconds(60));
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->succeeded());
    programs_.clear();
    EXPECT_EQ(said().find("Sanitizer"), std::string::npos) << said();
}

// The X server drops one of the program's connections (as xkill does): its own, or the one its
// toolkit draws through. Within a second one line on standard error says the display was lost
// and the program ends, with a failure status.
TEST_F(PivoraEndsTest, ALostDisplayEndsTheProgramWithOneLine) {
    for (const char* connection : {"its own", "the toolkit's"}) {
        SCOPED_TRACE(connection);
        const Pid pivora = start();
        const auto before = said().size();
        xcb_window_t window = XCB_NONE;
        if (std::string(connection) == "its own") {
            // That connection holds the selection that keeps it to one instance per display.
            if (auto* reply = xcb_get_selection_owner_reply(
                    x_->xcb(),
                    xcb_get_selection_owner(x_->xcb(),
                                            x_->atom(X11InstanceLock::userSelectionName())),
                    nullptr)) {
                window = reply->owner;
                std::free(reply);
            }
        } else if (auto studio = studioOf(pivora)) {
            window = studio->id;
        }
        ASSERT_NE(window, XCB_NONE);
        // Settled first: a program still busy starting up answers later.
        waitUntil([] { return false; }, std::chrono::seconds(2));
        xcb_kill_client(x_->xcb(), window);
        x_->flush();
        // It says so within a second. The orderly end that follows takes a fraction of one (a
        // tenth in a release build); a sanitised build then runs its leak account, which takes
        // about a second of its own and more on a crowded machine, so the exit has the guard
        // of a step a crowded machine holds up.
        EXPECT_TRUE(waitUntil([&] { return saidLines(before) >= 1; }, std::chrono::seconds(1)))
            << "nothing said within a second";
        auto exit = processes_.waitForExit(pivora, Seconds(kLoaded));
        ASSERT_TRUE(exit);
        programs_.clear();
        EXPECT_FALSE(exit->bySignal);
        EXPECT_NE(exit->code, 0);
        EXPECT_EQ(saidLines(before), 1) << said().substr(before);
        // Whichever connection it was, the line says what happened and what follows.
        EXPECT_NE(said().find("lost the connection to the X display", before), std::string::npos)
            << said().substr(before);
        EXPECT_NE(said().find("Pivora is ending", before), std::string::npos);
    }
}

} // namespace
} // namespace vantory
