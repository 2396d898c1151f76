/*
 * Opens applications, documents and URLs by finding a desktop entry, expanding its command into an
 * argument vector and starting that as a detached process. Results go back through complete(),
 * which hands them to the scheduler; openURL alone answers directly. A URL's handler is looked up
 * in the background by openURLWithConfiguration, so the launch first checks alive_ in case this
 * object has gone. The two observers watch property changes on the X root window and post their
 * handlers, held weakly, to the same scheduler.
 */
#include "linux/LinuxWorkspace.h"

#include "core/TerminalKind.h"
#include "linux/TerminalEmulator.h"
#include "linux/X11Control.h"
#include "linux/X11Window.h"
#include "port/Scheduler.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace vantory {

namespace {

struct GObjectDeleter {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectDeleter>;
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};

// Takes off the last extension only: "/a/org.x.edit.desktop" gives "org.x.edit".
std::string desktopIdFromPath(const std::filesystem::path& path) {
    return path.stem().string();
}

// A value of a startup-notification message, quoted.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        // A quote or backslash in the value would end or alter the quoted text, so a"b is sent as
        // "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::optional<std::string> LinuxWorkspace::applicationPath(std::string_view bundleID) {
    auto entry = ctx_.entries()->byBundleID(bundleID);
    if (!entry) return std::nullopt;
    return entry->path;
}

std::optional<DesktopEntry> LinuxWorkspace::entryAt(const std::string& path) {
    // An entry the index doesn't know, such as a file outside the applications folders, is read
    // from the path itself.
    if (auto e = ctx_.entries()->byPath(path)) return e;
    return readDesktopEntry(path, desktopIdFromPath(path));
}

std::optional<std::string> LinuxWorkspace::executablePath(std::string_view applicationPath) {
    auto entry = entryAt(std::string(applicationPath));
    if (!entry) return std::nullopt;
    // Only the program at the front matters here, so the command is expanded without arguments or
    // documents.
    auto argv = expandExec(*entry, {}, {});
    if (!argv || argv->empty()) return std::nullopt;
    // Gives a newly allocated path, freed by the deleter, or null when there is no such
    // executable.
    std::unique_ptr<char, GFreeDeleter> found(g_find_program_in_path(argv->front().c_str()));
    if (!found) return std::nullopt;
    return std::string(found.get());
}

OpenResult LinuxWorkspace::launch(const DesktopEntry& entry,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& targets) {
    auto argv = expandExec(entry, arguments, targets);
    if (!argv || argv->empty()) return OpenError{"cannot read the command of " + entry.path};
    return launchArgv(entry, std::move(*argv));
}

OpenResult LinuxWorkspace::launchArgv(const DesktopEntry& entry, std::vector<std::string> argv) {
    if (argv.empty()) return OpenError{"cannot read the command of " + entry.path};
    const std::string program = argv.front();
    // PosixProcesses puts the program in front of the arguments again as argv[0]; left here, the
    // child would get it twice.
    argv.erase(argv.begin());
    std::vector<std::string> environment;
    if (entry.startupNotify) {
        // The id carries the time of the user's input that asked for the launch, so the new
        // window may come up in front of the one the user is in.
        static unsigned launches = 0;
        auto& x = ctx_.x();
        // The counter keeps ids apart within this process. The second launch from pid 4242 with
        // input time 98765 gets "pivora-4242-2_TIME98765".
        const std::string id = "pivora-" + std::to_string(ctx_.ownPid()) + "-" +
                               std::to_string(++launches) + "_TIME" +
                               std::to_string(ctx_.userActionTime());
        // Sent before the process starts, so the id has been announced by the time the new program
        // can use it.
        x11::sendStartupMessage(x, "new: ID=" + quoted(id) + " NAME=" + quoted(entry.name) +
                                       " BIN=" + quoted(program) +
                                       " SCREEN=" + std::to_string(x.screenNumber()));
        // The child learns its id from this variable, which replaces one inherited from our own
        // environment.
        environment.push_back("DESKTOP_STARTUP_ID=" + id);
    }
    auto pid = processes_.spawnDetachedWithPid(program, argv, {.nullStdio = true}, environment);
    if (!pid) return OpenError{"cannot start " + program};
    ctx_.noteLaunched(*pid, entry.bundleID);
    // The answer is put together from the entry and the new pid, without waiting for a window to
    // appear. Success means that the process started, not that the application is ready.
    RunningApplication app;
    app.pid = *pid;
    app.bundleID = entry.bundleID;
    app.localizedName = entry.name;
    app.bundlePath = entry.path;
    app.activationPolicy = ActivationPolicy::regular;
    return app;
}

void LinuxWorkspace::complete(OpenCompletion completion, OpenResult result) {
    if (!completion) return;
    // The completion goes through the scheduler whether the open succeeded or failed, so callers
    // have one path to handle. The lambda is mutable because it moves the result out when it runs.
    ctx_.scheduler().post(
        [completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
}

void LinuxWorkspace::openApplication(const std::string& applicationPath,
                                     const OpenConfiguration& configuration,
                                     OpenCompletion completion) {
    auto entry = entryAt(applicationPath);
    if (!entry) {
        complete(std::move(completion), OpenError{"no application at " + applicationPath});
        return;
    }
    // Left unset, the option counts as false, so a running instance is looked for first.
    if (!configuration.createsNewApplicationInstance.value_or(false)) {
        // A running instance is reused, as the desktop would: activated, arguments unused.
        for (auto& app : runningApplications(apps_, entry->bundleID)) {
            // An instance with another activation policy doesn't count; if no regular one is
            // found, a new process is launched below.
            if (app.activationPolicy != ActivationPolicy::regular) continue;
            if (configuration.activates) apps_.activate(app.pid);
            // Moving app out of the list is fine because the loop ends here with the first match.
            complete(std::move(completion), std::move(app));
            return;
        }
    }
    complete(std::move(completion), launch(*entry, configuration.arguments, {}));
}

// Starts the command even when the application is already running; passing the documents on to an
// existing instance is left to the application.
void LinuxWorkspace::openDocuments(const std::vector<std::string>& documentPaths,
                                   const std::string& applicationPath,
                                   const OpenConfiguration& configuration,
                                   OpenCompletion completion) {
    auto entry = entryAt(applicationPath);
    if (!entry) {
        complete(std::move(completion), OpenError{"no application at " + applicationPath});
        return;
    }
    // Absolute paths only, so that no document can be read as an option.
    std::vector<std::string> targets;
    // With /home/u as the current folder, "-x" becomes "/home/u/-x" and "../b" becomes "/home/b".
    // The paths are cleaned up as text, so symbolic links are not resolved.
    for (const auto& p : documentPaths)
        targets.push_back(std::filesystem::absolute(p).lexically_normal().string());
    const auto kind = terminalAppKind(entry->bundleID);
    const bool emulator = kind == TerminalAppKind::emulator;
    // This path needs exactly one document, which is taken as the script to run. A terminal given
    // two or more is launched like any other application. The configuration's arguments are not
    // used here, but its working directory is.
    if ((entry->bundleID == systemTerminalBundleID || emulator) && targets.size() == 1) {
        // The terminal runs the session script through its own options. Of an installed
        // emulator's entry only the program is kept; the system terminal keeps the options the
        // user gave it.
        auto terminal = expandExec(*entry, {}, {}).value_or(std::vector<std::string>{});
        if (emulator) terminal = commandUpToProgram(std::move(terminal));
        // Must follow the cut above, since the choice is made from the command as it will be run.
        const auto* driving = terminalDriving(terminal, entry->id);
        const char* shell = std::getenv("SHELL");
        // SHELL may be unset, and a std::string can't be built from null, so its absence is passed
        // on as an empty optional. An empty command comes back from launchArgv as an error.
        complete(std::move(completion),
                 launchArgv(*entry,
                            terminalCommandForScript(
                                terminal, driving, configuration.workingDirectory, targets.front(),
                                shell ? std::optional<std::string>(shell) : std::nullopt)));
        return;
    }
    complete(std::move(completion), launch(*entry, configuration.arguments, targets));
}

std::optional<DesktopEntry> LinuxWorkspace::handlerFor(const std::string& url) {
    // Text without a valid scheme, such as a plain path, has no handler.
    std::unique_ptr<char, GFreeDeleter> scheme(g_uri_parse_scheme(url.c_str()));
    if (!scheme) return std::nullopt;
    GPtr<GAppInfo> info;
    // For a file the scheme says nothing about the right application, so GIO chooses by the file's
    // type. Other URLs go to the default handler of their scheme. Both calls return a reference
    // that we own, hence the reset into GPtr.
    if (std::string_view(scheme.get()) == "file") {
        GPtr<GFile> file(g_file_new_for_uri(url.c_str()));
        info.reset(g_file_query_default_handler(file.get(), nullptr, nullptr));
    } else {
        info.reset(g_app_info_get_default_for_uri_scheme(scheme.get()));
    }
    if (!info || !G_IS_DESKTOP_APP_INFO(info.get())) return std::nullopt;
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info.get()));
    // GIO has no file name for an entry that it didn't load from a file, and then there is nothing
    // to read.
    if (!file) return std::nullopt;
    std::string id = desktopIdFromPath(file);
    // GIO's id is preferred because it includes the subfolder: the file kde/foo.desktop has the id
    // "kde-foo.desktop", giving "kde-foo", where the path alone would give "foo".
    if (const char* gid = g_app_info_get_id(info.get()))
        id = std::filesystem::path(gid).stem().string();
    return readDesktopEntry(file, id);
}

void LinuxWorkspace::openURLWithConfiguration(const std::string& url,
                                              const OpenConfiguration& configuration,
                                              OpenCompletion completion) {
    // The lookup reads files: off the main thread. The launch follows on it.
    runInBackground(
        ctx_.scheduler(), [url] { return handlerFor(url); },
        [this, alive = alive_, url, arguments = configuration.arguments,
         completion = std::move(completion)](std::optional<DesktopEntry> entry) mutable {
            // The destructor clears this flag, after which the captured this must not be used. The
            // check therefore comes before complete() and launch(), and the completion is dropped
            // uncalled.
            if (!*alive) return;
            if (!entry) {
                complete(std::move(completion), OpenError{"no application opens " + url});
                return;
            }
            complete(std::move(completion), launch(*entry, arguments, {url}));
        });
}

// Does the lookup on the calling thread and so may block on file reads. True means that the
// handler's process was started, not that it could open the URL.
bool LinuxWorkspace::openURL(const std::string& url) {
    auto entry = handlerFor(url);
    return entry && std::holds_alternative<RunningApplication>(launch(*entry, {}, {url}));
}

Subscription LinuxWorkspace::observeApplicationActivated(
    std::function<void(std::optional<RunningApplication>)> handler) {
    // Held by the listener and the subscription; queued deliveries get only a weak pointer, so
    // they can't keep a cancelled handler alive.
    auto shared = std::make_shared<std::function<void(std::optional<RunningApplication>)>>(
        std::move(handler));
    auto last = std::make_shared<std::optional<Pid>>();
    auto& x = ctx_.x();
    // Starts from the application active now, so that a first event about the same one isn't
    // reported as a change.
    if (auto active = x11::activeWindow(x)) *last = x11::windowPid(x, *active);
    Subscription listening = ctx_.listen([this, shared, last](const xcb_generic_event_t& e) {
        // The top bit marks events sent by another client and is masked off to leave the type.
        if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto& pn = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        auto& x = ctx_.x();
        // The window manager publishes the active window as a property of the root window; other
        // property changes are ignored.
        if (pn.window != x.root() || pn.atom != x.ewmh()->_NET_ACTIVE_WINDOW) return;
        auto active = x11::activeWindow(x);
        // With no active window the last pid is kept, so going from an application to nothing and
        // back to it reports nothing.
        if (!active) return;
        auto pid = x11::windowPid(x, *active);
        // Another window of the same application is no activation of an application.
        if (pid && *pid == *last) return;
        *last = pid;
        // The application is described now, not at delivery. The handler gets an empty optional
        // for a window without a known pid or a process that can't be described.
        std::optional<RunningApplication> app = pid ? ctx_.describe(*pid) : std::nullopt;
        std::weak_ptr<std::function<void(std::optional<RunningApplication>)>> weak = shared;
        ctx_.scheduler().post([weak, app] {
            if (auto h = weak.lock(); h && *h) (*h)(app);
        });
    });
    // The handler is not cleared here: it may be the one running. Once the listener and this
    // function are gone, nothing holds it but a delivery under way, and queued ones find it gone.
    return Subscription([shared, listening = std::make_shared<Subscription>(std::move(listening))] {
        listening->cancel();
    });
}

Subscription LinuxWorkspace::observeActiveSpaceChanged(std::function<void()> handler) {
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    Subscription listening = ctx_.listen([this, shared](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto& pn = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        // No earlier desktop is remembered, so each change notice for this property leads to a
        // call, even if the number stayed the same.
        if (pn.window != ctx_.x().root() || pn.atom != ctx_.x().ewmh()->_NET_CURRENT_DESKTOP)
            return;
        // Cancelling before the delivery runs releases the handler, and the posted call then does
        // nothing.
        std::weak_ptr<std::function<void()>> weak = shared;
        ctx_.scheduler().post([weak] {
            if (auto h = weak.lock(); h && *h) (*h)();
        });
    });
    // The handler is not cleared here: it may be the one running. Once the listener and this
    // function are gone, nothing holds it but a delivery under way, and queued ones find it gone.
    return Subscription([shared, listening = std::make_shared<Subscription>(std::move(listening))] {
        listening->cancel();
    });
}

} // namespace vantory
