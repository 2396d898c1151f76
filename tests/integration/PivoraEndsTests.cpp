// How the real program ends: Quit, SIGTERM, SIGINT and SIGHUP with a pack half written and the
// agent scan busy with a large home end in order, and leave the Meeting Shield on, as does a
// kill -9; the next start adopts it and the user's next toggle releases it; a second program on
// another display leaves it alone. A signal at any moment of the start ends it in order, a
// background job that never returns does not hold up Quit, and a lost X connection ends it at
// once with one line.

#include "PivoraX11Fixture.h"

#include "linux/X11InstanceLock.h"
#include "tests/support/HeavyAgentHome.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace vantory {
namespace {

using testing::ClientApp;
using testing::waitUntil;

class PivoraEndsTest : public PivoraX11Test {
protected:
    void SetUp() override {
        PivoraX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        home_ = root_ / "home";
        pulseDir_ = root_ / "pulse";
        if (!busyDesktop()) return;
        if (std::system("command -v pulseaudio >/dev/null && command -v pactl >/dev/null") != 0)
            GTEST_SKIP() << "pulseaudio and pactl are not installed";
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

    // The program, its standard error in a file of the test's; started, on another display,
    // once its Studio shows there.
    Pid start(testing::PrivateDisplay* other = nullptr, x11::X11Connection* otherX = nullptr) {
        const Pid pivora = spawnPivora(other ? other->name() : name());
        if (other) {
            EXPECT_TRUE(waitUntil([&] { return studioOf(pivora, otherX).has_value(); },
                                  std::chrono::seconds(60)))
                << "no Studio on the other display";
            return pivora;
        }
        EXPECT_TRUE(
            waitUntil([&] { return trayIconOf(pivora).has_value(); }, std::chrono::seconds(60)))
            << "the tray icon never docked";
        EXPECT_TRUE(waitUntil([&] { return studioOf(pivora).has_value(); }));
        return pivora;
    }
    // environment: more of it, as NAME=value words for the shell.
    Pid spawnPivora(const std::string& display, const std::string& environment = {}) {
        const std::string command = "exec env " + environment + " DISPLAY=" + display +
                                    " HOME=" + home_.string() +
                                    " XDG_CONFIG_HOME=" + (root_ / "config").string() +
                                    " XDG_DATA_HOME=" + (root_ / "data").string() +
                                    " PULSE_SERVER=unix:" + (pulseDir_ / "native").string() + " " +
                                    PIVORA_EXECUTABLE + " 2>>" + log().string();
        auto pid = processes_.spawn("sh", {"-c", command});
        EXPECT_TRUE(pid);
        programs_.push_back(pid.value_or(0));
        return pid.value_or(0);
    }
    // Ends the program as the user or the system would, and waits for a clean exit.
    void end(Pid pivora, const std::string& how) {
        if (how == "Quit") {
            ASSERT_NO_FATAL_FAILURE(quitFromTray(pivora));
        } else {
            ::kill(pivora, how == "SIGTERM" ? SIGTERM : how == "SIGINT" ? SIGINT : SIGHUP);
        }
        auto exit = processes_.waitForExit(pivora, Seconds(60));
        ASSERT_TRUE(exit) << "did not end";
        EXPECT_TRUE(exit->succeeded())
            << "exit " << exit->code << (exit->bySignal ? " (signal)" : "");
        std::erase(programs_, pivora);
        expectNoSanitizerReport();
    }
    void expectNoSanitizerReport() {
        const std::string text = said();
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
        EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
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

    fs::path shieldRecords() const { return root_ / "data" / "Vantory" / "MeetingShield"; }
    // The Meeting Shield's records on disk, by name and content.
    std::map<std::string, std::string> shieldRecordsOnDisk() const {
        std::map<std::string, std::string> found;
        std::error_code ec;
        for (fs::directory_iterator it(shieldRecords(), ec), last; !ec && it != last;
             it.increment(ec))
            if (it->path().extension() == ".json") {
                std::ifstream in(it->path(), std::ios::binary);
                found[it->path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
            }
        return found;
    }
    bool shieldLeftOn() {
        return xtermsHidden() && pactl("get-source-mute testmic") == "Mute: yes" &&
               shieldRecordsOnDisk().size() == 1;
    }
    bool shieldReleased() {
        return xtermsShown() && pactl("get-source-mute testmic") == "Mute: no" &&
               shieldRecordsOnDisk().empty();
    }
    // Nothing the shield did is undone within a while (the start's work is done by then).
    void expectShieldStaysOn(const char* when) {
        EXPECT_FALSE(waitUntil([&] { return !shieldLeftOn(); }, std::chrono::seconds(3)))
            << "the shield was touched " << when << ": xterms "
            << (xtermsHidden() ? "hidden" : "shown") << ", " << pactl("get-source-mute testmic");
    }

    // The Meeting Shield on, from the tactical ring.
    void engageShield(Pid pivora) {
        fireTactical(pivora, "1");
        ASSERT_TRUE(waitUntil([&] { return xtermsHidden(); }, std::chrono::seconds(20)))
            << "the shield hid nothing";
        ASSERT_TRUE(waitUntil([&] { return pactl("get-source-mute testmic") == "Mute: yes"; },
                              std::chrono::seconds(20)));
    }
    // The user's next toggle puts back what the shield did.
    void releaseShield(Pid pivora) {
        fireTactical(pivora, "1");
        EXPECT_TRUE(waitUntil([&] { return shieldReleased(); }, std::chrono::seconds(20)))
            << "xterms " << (xtermsShown() ? "shown" : "hidden") << ", "
            << pactl("get-source-mute testmic") << ", " << shieldRecordsOnDisk().size()
            << " records";
    }

    // A pack of the big file under way.
    void startPack(Pid pivora) {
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

    // After an orderly end: no unfinished pack left behind.
    void expectNoPackLeft() {
        EXPECT_FALSE(stagingLeft()) << "a staging folder was left";
        EXPECT_FALSE(fs::exists(home_ / "big.zip")) << "an unfinished archive was published";
    }

    // A sound server, a large agent home, a big file to pack and xterms to hide.
    virtual bool busyDesktop() const { return true; }
    void endEachWayInTurn(const std::vector<std::string>& ways);

    fs::path home_;
    fs::path pulseDir_;
};

// The program alone on its desktop: for what happens at its start and its end only.
class PivoraStartAndEndTest : public PivoraEndsTest {
protected:
    bool busyDesktop() const override { return false; }
};

// Each way of ending given, in turn, with the shield on and a pack half written: the end is
// orderly and leaves the shield on; the next start adopts it without changing anything; the
// user's toggle at last releases what the first program's shield did.
void PivoraEndsTest::endEachWayInTurn(const std::vector<std::string>& ways) {
    Pid pivora = start();
    ASSERT_NO_FATAL_FAILURE(engageShield(pivora));
    for (const auto& how : ways) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(startPack(pivora));
        ASSERT_NO_FATAL_FAILURE(end(pivora, how));
        expectNoPackLeft();
        EXPECT_TRUE(shieldLeftOn()) << "xterms " << (xtermsHidden() ? "hidden" : "shown") << ", "
                                    << pactl("get-source-mute testmic") << ", "
                                    << shieldRecordsOnDisk().size() << " records";
        pivora = start();
        expectShieldStaysOn("by the start");
    }
    ASSERT_NO_FATAL_FAILURE(releaseShield(pivora));
    ASSERT_NO_FATAL_FAILURE(end(pivora, "SIGTERM"));
    EXPECT_TRUE(shieldReleased());
}

// One way a test, so that each stays well within the time an integration test has.
TEST_F(PivoraEndsTest, QuitEndsInOrderAndLeavesTheShieldOnForTheNextStart) {
    endEachWayInTurn({"Quit"});
}

TEST_F(PivoraEndsTest, SIGTERMEndsInOrderAndLeavesTheShieldOnForTheNextStart) {
    endEachWayInTurn({"SIGTERM"});
}

TEST_F(PivoraEndsTest, SIGINTEndsInOrderAndLeavesTheShieldOnForTheNextStart) {
    endEachWayInTurn({"SIGINT"});
}

TEST_F(PivoraEndsTest, SIGHUPEndsInOrderAndLeavesTheShieldOnForTheNextStart) {
    endEachWayInTurn({"SIGHUP"});
}

TEST_F(PivoraEndsTest, AKilledProgramsShieldIsAdoptedAndItsPackRemovedByTheNextStart) {
    const Pid first = start();
    ASSERT_NO_FATAL_FAILURE(engageShield(first));
    ASSERT_NO_FATAL_FAILURE(startPack(first));
    ::kill(first, SIGKILL);
    ASSERT_TRUE(processes_.waitForExit(first, Seconds(20)));
    programs_.clear();
    // What the kill left behind.
    EXPECT_TRUE(shieldLeftOn());
    EXPECT_TRUE(stagingLeft());

    const Pid second = start();
    EXPECT_TRUE(waitUntil([&] { return !stagingLeft(); }, std::chrono::seconds(20)))
        << "the staging folder was left";
    expectShieldStaysOn("by the start");
    ASSERT_NO_FATAL_FAILURE(releaseShield(second));
    ASSERT_NO_FATAL_FAILURE(end(second, "SIGTERM"));
}

// A second program with the same home on another display (a VNC or second X session) neither
// adopts nor undoes the first one's shield, at its start or at its end.
TEST_F(PivoraEndsTest, ASecondProgramOnAnotherDisplayLeavesTheShieldAlone) {
    const Pid first = start();
    ASSERT_NO_FATAL_FAILURE(engageShield(first));
    const auto records = shieldRecordsOnDisk();
    ASSERT_EQ(records.size(), 1u);

    testing::PrivateDisplay other(true);
    ASSERT_FALSE(other.name().empty()) << "the second Xvfb did not start";
    auto otherX = x11::X11Connection::open(other.name());
    ASSERT_TRUE(otherX);
    const Pid second = start(&other, otherX.get());
    expectShieldStaysOn("by the second program's start");
    EXPECT_EQ(shieldRecordsOnDisk(), records);
    ASSERT_NO_FATAL_FAILURE(end(second, "SIGTERM"));
    EXPECT_TRUE(shieldLeftOn()) << "the second program's end touched the shield";
    EXPECT_EQ(shieldRecordsOnDisk(), records);

    ASSERT_NO_FATAL_FAILURE(releaseShield(first));
    ASSERT_NO_FATAL_FAILURE(end(first, "Quit"));
}

namespace {

// What /proc says of a process: whether it is the program yet (and not the shell that starts
// it), whether it catches SIGTERM, and how many threads it has.
struct ProcessFacts {
    bool alive = false;
    bool isPivora = false;
    bool catchesTerm = false;
    int threads = 0;
};

ProcessFacts factsOf(Pid pid) {
    ProcessFacts facts;
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    facts.isPivora = fs::read_symlink(proc / "exe", ec) == fs::path(PIVORA_EXECUTABLE);
    std::ifstream status(proc / "status");
    for (std::string line; std::getline(status, line);) {
        facts.alive = true;
        if (line.starts_with("State:") && line.find("zombie") != std::string::npos)
            facts.alive = false;
        if (line.starts_with("Threads:")) facts.threads = std::stoi(line.substr(8));
        if (line.starts_with("SigCgt:"))
            facts.catchesTerm = (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return facts;
}

// The processor time a process has used, in clock ticks; nullopt once it is gone.
std::optional<unsigned long long> cpuTicks(Pid pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return std::nullopt;
    // The command name in parentheses may hold spaces; the fields count from after it.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return user + system;
}

} // namespace

// A signal at any moment of the start, from main's first line on, ends the program in order
// with status 0. The handler is in place before the program makes its first thread.
TEST_F(PivoraStartAndEndTest, ASignalAtAnyMomentOfTheStartEndsItInOrder) {
    struct Case {
        const char* what;
        int signal;
        // After the handler is seen in place.
        std::chrono::milliseconds after;
    };
    const std::vector<Case> cases{
        {"SIGTERM at once", SIGTERM, std::chrono::milliseconds(0)},
        {"SIGINT soon", SIGINT, std::chrono::milliseconds(10)},
        {"SIGHUP while the toolkit starts", SIGHUP, std::chrono::milliseconds(40)},
        {"SIGTERM while the desktop is read", SIGTERM, std::chrono::milliseconds(100)},
        {"SIGTERM later in the start", SIGTERM, std::chrono::milliseconds(300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Pid pivora = spawnPivora(name());
        // Watched without pause: the first moments of a start go by fast.
        std::optional<bool> caughtOnceThreaded;
        ProcessFacts facts;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            facts = factsOf(pivora);
            if (!facts.alive || !facts.isPivora) continue;
            if (facts.threads > 1 && !caughtOnceThreaded) caughtOnceThreaded = facts.catchesTerm;
            if (facts.catchesTerm) break;
        }
        ASSERT_TRUE(facts.alive && facts.catchesTerm) << "the program never caught SIGTERM";
        EXPECT_NE(caughtOnceThreaded, std::optional<bool>(false))
            << "the program had threads before it caught SIGTERM";
        // The moment of the case, not a wait for anything.
        std::this_thread::sleep_for(c.after);
        ::kill(pivora, c.signal);
        auto exit = processes_.waitForExit(pivora, Seconds(60));
        ASSERT_TRUE(exit) << "did not end";
        std::erase(programs_, pivora);
        EXPECT_TRUE(exit->succeeded())
            << "exit " << exit->code << (exit->bySignal ? " (signal)" : "");
        expectNoSanitizerReport();
    }
}

// A background job that never returns (here the read of an application's icon, whose open
// never returns, as on a network file system whose server is gone) does not hold up Quit: the
// saves are written, the job is left behind and the program ends.
TEST_F(PivoraStartAndEndTest, QuitEndsWhileABackgroundJobNeverReturns) {
    const fs::path icon = root_ / "icon.never-returns";
    std::ofstream(icon) << "an icon";
    const fs::path applications = root_ / "data" / "applications";
    fs::create_directories(applications);
    std::ofstream(applications / "stuckviewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Stuck Viewer\nExec=xlogo\nIcon="
        << icon.string() << "\n";
    // Its icon is wanted as soon as the Studio shows the workspace that holds it.
    WorkspaceGroup group{Uuid::random(), "Stuck", "", "square", "#38BDF8", {}, false, 8, 8};
    LayoutSlot slot;
    slot.id = Uuid::random();
    slot.bundleID = "stuckviewer";
    slot.appName = "Stuck Viewer";
    slot.rect = {0, 0, 1, 1};
    group.slots.push_back(slot);
    std::ofstream(root_ / "data" / "Vantory" / "workspaces.json")
        << encodeWorkspaces({group}).value();

    // The open of that file is made to wait for ever (the sanitiser is told that its runtime
    // need not be the first library).
    const Pid pivora =
        spawnPivora(name(), "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "
                            "LD_PRELOAD=" NEVER_RETURNING_OPEN);
    ASSERT_TRUE(waitUntil([&] { return trayIconOf(pivora).has_value(); }, kLoaded))
        << "the tray icon never docked";
    ASSERT_TRUE(waitUntil(
        [&] { return said().find("open waits for ever: " + icon.string()) != std::string::npos; },
        kLoaded))
        << "the icon was never read";
    ASSERT_NO_FATAL_FAILURE(quitFromTray(pivora));
    // The test's own bound; before, the wait was for ever.
    auto exit = processes_.waitForExit(pivora, Seconds(30));
    ASSERT_TRUE(exit) << "Quit waited for the job";
    std::erase(programs_, pivora);
    EXPECT_TRUE(exit->succeeded()) << "exit " << exit->code << (exit->bySignal ? " (signal)" : "");
    EXPECT_NE(said().find("background work did not stop in time"), std::string::npos) << said();
    expectNoSanitizerReport();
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
        // Settled first: a program still busy starting up answers later. Idle is settled.
        waitUntil(testing::unchangedFor([&] { return cpuTicks(pivora); },
                                        std::chrono::milliseconds(300)));
        xcb_kill_client(x_->xcb(), window);
        x_->flush();
        // It says so within a second. The orderly end that follows is quick, but a sanitised
        // build then runs its leak account, slower still on a crowded machine, so the exit has
        // the guard of a step a crowded machine holds up.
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
