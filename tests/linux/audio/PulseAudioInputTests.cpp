// The microphone switch against a real PulseAudio server that the test starts for itself, with
// a null source as the microphone, checked through pactl.

#include "linux/PulseAudioInput.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vantory;
namespace fs = std::filesystem;

namespace {

// Runs the command through the shell and returns what it wrote to standard output, with trailing
// newlines and spaces cut off, so "testmic\n" compares equal to "testmic". The exit status is
// dropped: a failed command shows only in its output, and a pipe that can't be opened gives an
// empty string.
std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 256> buffer;
    // fgets takes at most 255 characters a call, so a longer line arrives in pieces that are
    // joined again here.
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A private server in a private runtime folder; the client library finds it through
// PULSE_SERVER, so no other sound server is ever touched.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/vantory-pulse-XXXXXX";
        // With no folder, pid_ stays 0 and dir_ empty: ready() is false and the destructor has
        // nothing to undo.
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        socket_ = dir_ / "native";
        const std::string home = dir_.string();
        // -n skips the default startup script, so the modules given with -L are the ones loaded.
        // Without daemonizing, the spawned process stays the server itself, which makes pid_ the
        // right process to signal and wait for.
        std::vector<std::string> args{"pulseaudio",
                                      "-n",
                                      "--daemonize=no",
                                      "--exit-idle-time=-1",
                                      "--use-pid-file=no",
                                      "--disable-shm=yes",
                                      "--log-target=stderr",
                                      "--log-level=0",
                                      "-L",
                                      "module-native-protocol-unix socket=" + socket_.string() +
                                          " auth-anonymous=1",
                                      "-L",
                                      "module-null-source source_name=testmic"};
        std::vector<char*> argv;
        // argv only points into the strings of args, so args must stay unchanged until the spawn.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + socket_.string()).c_str(), 1);
        // The child inherits environ, so the variables have to be set before this call. Failure
        // comes back as a nonzero error number, and pid_ is then put back to 0 so that the
        // destructor signals no process.
        if (::posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
            return;
        }
        // The spawn returns before the server listens, so poll for up to five seconds. The outcome
        // is not kept; the test asks ready() again.
        vantory::testing::waitUntil([&] { return ready(); }, std::chrono::seconds(5));
    }
    // Waits for the server to end before its folder is removed, which also leaves no zombie
    // process.
    ~PrivateSoundServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    bool ready() const {
        // The socket check comes first, so pactl is not started before there is something to
        // connect to.
        return pid_ > 0 && fs::exists(socket_) &&
               run("pactl get-default-source 2>/dev/null") == "testmic";
    }
    // Error output is merged in, so a failing pactl shows its message in the comparison.
    static std::string pactl(const std::string& args) { return run("pactl " + args + " 2>&1"); }

private:
    fs::path dir_, socket_;
    pid_t pid_ = 0;
};

bool hasPulseAudio() {
    return run("command -v pulseaudio >/dev/null && command -v pactl >/dev/null && echo yes") ==
           "yes";
}

} // namespace

TEST(PulseAudioInput, MutesAndUnmutesTheDefaultSourceAsPactlReadsIt) {
    if (!hasPulseAudio()) GTEST_SKIP() << "pulseaudio and pactl are not installed";
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    PulseAudioInput audio;
    ASSERT_EQ(audio.defaultInputDevice(), "testmic");
    EXPECT_EQ(audio.isMuted("testmic"), false);
    EXPECT_TRUE(audio.setMuted("testmic", true));
    EXPECT_EQ(PrivateSoundServer::pactl("get-source-mute testmic"), "Mute: yes");
    EXPECT_EQ(audio.isMuted("testmic"), true);
    // Changed behind the back of audio, so the next isMuted must ask the server and not repeat
    // what setMuted last set.
    PrivateSoundServer::pactl("set-source-mute testmic 0");
    EXPECT_EQ(audio.isMuted("testmic"), false);
    EXPECT_TRUE(audio.setMuted("testmic", false));
    EXPECT_EQ(PrivateSoundServer::pactl("get-source-mute testmic"), "Mute: no");

    // An unknown source has no mute state: the answer is nullopt, not false.
    EXPECT_EQ(audio.isMuted("no-such-source"), std::nullopt);
    EXPECT_FALSE(audio.setMuted("no-such-source", true));

    // A monitor of an output is no microphone.
    PrivateSoundServer::pactl("load-module module-null-sink sink_name=speakers");
    PrivateSoundServer::pactl("set-default-source speakers.monitor");
    EXPECT_EQ(audio.defaultInputDevice(), std::nullopt);
}

TEST(PulseAudioInput, WithoutAServerNothingIsMutedAndNothingWaitsLong) {
    char pattern[] = "/tmp/vantory-nopulse-XXXXXX";
    fs::path dir = mkdtemp(pattern);
    ::setenv("PULSE_SERVER", ("unix:" + (dir / "none").string()).c_str(), 1);
    // The folder exists but has no socket named "none", so there is nothing to connect to, and
    // each call must report that in its own way: nullopt or false.
    PulseAudioInput audio(std::chrono::milliseconds(500));
    EXPECT_EQ(audio.defaultInputDevice(), std::nullopt);
    EXPECT_EQ(audio.isMuted("testmic"), std::nullopt);
    EXPECT_FALSE(audio.setMuted("testmic", true));
    fs::remove_all(dir);
}
