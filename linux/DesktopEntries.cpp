#include "linux/DesktopEntries.h"

#include "core/Text.h"
#include "port/RegularFile.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>

namespace vantory {

namespace {

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

// Desktop ids of the Linux builds of applications the program knows by another identifier.
struct KnownApplication {
    std::string_view desktopId;
    std::string_view bundleID;
};
constexpr KnownApplication knownApplications[] = {
    {"google-chrome", "com.google.Chrome"},
    {"com.google.Chrome", "com.google.Chrome"},
    {"google-chrome-beta", "com.google.Chrome.beta"},
    {"google-chrome-canary", "com.google.Chrome.canary"},
    {"brave-browser", "com.brave.Browser"},
    {"com.brave.Browser", "com.brave.Browser"},
    {"microsoft-edge", "com.microsoft.edgemac"},
    {"com.microsoft.Edge", "com.microsoft.edgemac"},
    {"vivaldi-stable", "com.vivaldi.Vivaldi"},
    {"com.vivaldi.Vivaldi", "com.vivaldi.Vivaldi"},
    {"chromium", "org.chromium.Chromium"},
    {"chromium-browser", "org.chromium.Chromium"},
    {"org.chromium.Chromium", "org.chromium.Chromium"},
    {"com.mitchellh.ghostty", "com.mitchellh.ghostty"},
    {"dev.warp.Warp", "dev.warp.Warp-Stable"},
};

std::string keyString(GKeyFile* file, const char* key, bool localized) {
    GString_ value(localized
                       ? g_key_file_get_locale_string(file, "Desktop Entry", key, nullptr, nullptr)
                       : g_key_file_get_string(file, "Desktop Entry", key, nullptr));
    // GLib refuses text that is not UTF-8; the raw value, repaired, is better than nothing.
    if (!value) value.reset(g_key_file_get_value(file, "Desktop Entry", key, nullptr));
    return value ? text::repairUtf8(value.get()) : std::string();
}

bool keyBool(GKeyFile* file, const char* key) {
    return g_key_file_get_boolean(file, "Desktop Entry", key, nullptr);
}

std::string programOf(const std::vector<std::string>& argv) {
    const std::size_t i = programIndex(argv);
    if (i >= argv.size()) return {};
    return std::filesystem::path(argv[i]).filename().string();
}

void collect(const std::filesystem::path& dir, const std::filesystem::path& base,
             std::set<std::string>& seen, std::vector<DesktopEntry>& out,
             std::vector<std::filesystem::path>& folders) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    folders.push_back(dir);
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".desktop" && it->is_regular_file(ec))
            files.push_back(it->path());
        else if (it->is_directory(ec))
            folders.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // The id of applications/kde/foo.desktop is kde-foo.
        std::string id = std::filesystem::relative(file, base, ec).replace_extension().string();
        std::replace(id.begin(), id.end(), '/', '-');
        if (!seen.insert(id).second) continue;
        if (auto entry = readDesktopEntry(file, id)) out.push_back(std::move(*entry));
    }
}

} // namespace

std::size_t programIndex(const std::vector<std::string>& argv) {
    std::size_t i = 0;
    if (i < argv.size() && std::filesystem::path(argv[i]).filename() == "env") {
        ++i;
        while (i < argv.size() && argv[i].find('=') != std::string::npos)
            ++i;
    }
    return i;
}

std::string bundleIDForDesktopId(std::string_view desktopId) {
    for (const auto& known : knownApplications)
        if (known.desktopId == desktopId) return std::string(known.bundleID);
    return std::string(desktopId);
}

namespace {
std::atomic<std::size_t> filesRead{0};
} // namespace

std::size_t desktopEntryFilesRead() {
    return filesRead.load();
}

namespace {
// Entries are a few kilobytes; the largest installed ones (many translations) stay far below.
constexpr std::size_t kMaximumEntryBytes = 4 * 1024 * 1024;
} // namespace

std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file, std::string id) {
    ++filesRead;
    std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> keys(g_key_file_new(), g_key_file_free);
    // Anyone may put a pipe or a huge file where an entry is looked for.
    const auto bytes = readRegularFile(file, kMaximumEntryBytes);
    if (!bytes || !g_key_file_load_from_data(keys.get(), bytes.bytes.data(), bytes.bytes.size(),
                                             G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    if (keyString(keys.get(), "Type", false) != "Application") return std::nullopt;
    if (keyBool(keys.get(), "Hidden")) return std::nullopt;
    DesktopEntry e;
    e.exec = keyString(keys.get(), "Exec", false);
    if (e.exec.empty()) return std::nullopt;
    const auto argv = expandExec(e, {}, {});
    e.program = argv ? programOf(*argv) : std::string();
    if (e.program.empty()) return std::nullopt;
    e.id = std::move(id);
    e.bundleID = bundleIDForDesktopId(e.id);
    e.name = keyString(keys.get(), "Name", true);
    if (e.name.empty()) e.name = e.id;
    e.path = file.string();
    e.startupWMClass = keyString(keys.get(), "StartupWMClass", false);
    e.noDisplay = keyBool(keys.get(), "NoDisplay");
    e.startupNotify = keyBool(keys.get(), "StartupNotify");
    e.icon = keyString(keys.get(), "Icon", false);
    gsize count = 0;
    if (gchar** categories = g_key_file_get_string_list(keys.get(), "Desktop Entry", "Categories",
                                                        &count, nullptr)) {
        for (gsize i = 0; i < count; ++i)
            if (std::string_view(categories[i]) == "TerminalEmulator") e.terminalEmulator = true;
        g_strfreev(categories);
    }
    return e;
}

DesktopEntryIndex
DesktopEntryIndex::fromDirectories(const std::vector<std::filesystem::path>& dirs) {
    DesktopEntryIndex index;
    index.dirs_ = dirs;
    index.readAt_ = std::filesystem::file_time_type::clock::now();
    std::set<std::string> seen;
    std::vector<std::filesystem::path> folders;
    for (const auto& dir : dirs)
        collect(dir, dir, seen, index.entries_, folders);
    index.stamps_ = stampsOf(folders);
    return index;
}

std::vector<std::filesystem::path> DesktopEntryIndex::foldersRead() const {
    std::vector<std::filesystem::path> folders;
    folders.reserve(stamps_.size());
    for (const auto& stamp : stamps_)
        folders.push_back(stamp.folder);
    return folders;
}

std::vector<DesktopEntryIndex::Stamp>
DesktopEntryIndex::stampsOf(const std::vector<std::filesystem::path>& folders) {
    std::vector<Stamp> stamps;
    stamps.reserve(folders.size());
    for (const auto& folder : folders) {
        std::error_code ec;
        const auto modified = std::filesystem::last_write_time(folder, ec);
        stamps.push_back({folder, ec ? std::nullopt : std::optional(modified)});
    }
    return stamps;
}

bool DesktopEntryIndex::refresh() {
    if (dirs_.empty()) return false;
    std::vector<std::filesystem::path> folders;
    for (const auto& stamp : stamps_)
        folders.push_back(stamp.folder);
    // A folder changed within the clock's granularity of the read may show its old time yet:
    // such a recent one is read again until it is old enough to trust.
    constexpr std::chrono::seconds granularity{1};
    const bool recent = std::any_of(stamps_.begin(), stamps_.end(), [&](const Stamp& s) {
        return s.modified && *s.modified + granularity > readAt_;
    });
    if (!recent && stampsOf(folders) == stamps_) return false;
    auto extension = std::move(extension_);
    *this = fromDirectories(dirs_);
    setExtension(std::move(extension));
    return true;
}

void DesktopEntryIndex::setExtension(std::function<void(DesktopEntryIndex&)> extend) {
    extension_ = std::move(extend);
    if (extension_) extension_(*this);
}

std::vector<std::filesystem::path> DesktopEntryIndex::systemDirectories() {
    std::vector<std::filesystem::path> dirs;
    dirs.push_back(std::filesystem::path(g_get_user_data_dir()) / "applications");
    for (const gchar* const* d = g_get_system_data_dirs(); d && *d; ++d)
        dirs.push_back(std::filesystem::path(*d) / "applications");
    return dirs;
}

DesktopEntryIndex DesktopEntryIndex::system() {
    return fromDirectories(systemDirectories());
}

std::optional<DesktopEntry> DesktopEntryIndex::byBundleID(std::string_view bundleID) const {
    if (bundleID.empty()) return std::nullopt;
    for (const auto& e : entries_)
        if (equalsIgnoringAsciiCase(e.bundleID, bundleID)) return e;
    for (const auto& e : entries_)
        if (equalsIgnoringAsciiCase(e.id, bundleID)) return e;
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::byPath(std::string_view path) const {
    for (const auto& e : entries_)
        if (e.path == path) return e;
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::match(const WindowIdentity& w) const {
    auto first = [&](auto&& pred) -> std::optional<DesktopEntry> {
        // Entries shown in menus win over helper entries with the same traits.
        for (const auto& e : entries_)
            if (!e.noDisplay && pred(e)) return e;
        for (const auto& e : entries_)
            if (e.noDisplay && pred(e)) return e;
        return std::nullopt;
    };
    if (!w.gtkApplicationId.empty())
        if (auto e = first([&](const DesktopEntry& e) { return e.id == w.gtkApplicationId; }))
            return e;
    for (const std::string* cls : {&w.wmClassName, &w.wmClassInstance}) {
        if (cls->empty()) continue;
        if (auto e = first([&](const DesktopEntry& e) {
                return equalsIgnoringAsciiCase(e.startupWMClass, *cls);
            }))
            return e;
    }
    for (const std::string* cls : {&w.wmClassName, &w.wmClassInstance}) {
        if (cls->empty()) continue;
        if (auto e = first([&](const DesktopEntry& e) {
                return e.startupWMClass.empty() && equalsIgnoringAsciiCase(e.id, *cls);
            }))
            return e;
    }
    if (!w.executable.empty())
        if (auto e = first([&](const DesktopEntry& e) { return e.program == w.executable; }))
            return e;
    return std::nullopt;
}

namespace {

std::string shellQuoted(std::string_view text) {
    GString_ quoted(g_shell_quote(std::string(text).c_str()));
    return quoted.get();
}

// Where the next character of a command line falls for GLib's word splitting
// (g_shell_parse_argv): in no quotes, after a backslash, in a comment, or inside single or double
// quotes; and whether a word has begun. Fed with the expanded line as it is built.
class ShellSplitState {
public:
    void feed(char c) {
        if (quote_ == '\\') {
            if (c != '\n') word_ = true;
            quote_ = 0;
        } else if (quote_ == '#') {
            // GLib skips the newline that ends a comment: it ends no word.
            if (c == '\n') quote_ = 0;
        } else if (quote_) {
            if (c == quote_ && !(quote_ == '"' && escaped_)) quote_ = 0;
            word_ = true;
        } else if (c == '\n' || c == ' ' || c == '\t') {
            word_ = false;
        } else if (c == '\'' || c == '"') {
            word_ = true;
            quote_ = c;
        } else if (c == '\\' || (c == '#' && (prev_ < 0 || prev_ == ' ' || prev_ == '\n'))) {
            // A comment starts at the line's start or after a space or a newline as written,
            // whatever quoting those had.
            quote_ = c;
        } else {
            word_ = true;
        }
        escaped_ = c == '\\' && !escaped_;
        prev_ = static_cast<unsigned char>(c);
    }
    char quote() const { return quote_; }
    bool inWord() const { return word_; }

private:
    char quote_ = 0;
    bool escaped_ = false;
    bool word_ = false;
    int prev_ = -1; // the character before, none at the start
};

// A value that reads the same, in any place of a command line, to GLib and to a shell.
bool isPlainWord(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x80 || g_ascii_isalnum(ch) ||
               std::string_view("_./:@%+,=-").find(ch) != std::string_view::npos;
    });
}

// Builds the command line the way GLib expands a desktop entry's Exec line: every value of a
// field code goes in shell-quoted, and the whole line is then split by g_shell_parse_argv.
class ExecLine {
public:
    void append(char c) {
        line_.push_back(c);
        state_.feed(c);
    }
    void append(std::string_view text) {
        for (char c : text)
            append(c);
    }
    // One value of a field code. Where the code stands outside quotes this is GLib's own
    // expansion. Inside quotes GLib would let a value's quotes end the quoted text, so that the
    // rest of it became words of the command, or shell code for a shell the entry runs: there
    // the value arrives as one shell-quoted word instead (the same text for a plain value).
    void value(std::string_view v) {
        const std::string quoted = shellQuoted(v);
        if (state_.quote() == 0 || isPlainWord(v)) return append(quoted);
        switch (state_.quote()) {
        case '"':
            for (char c : quoted) {
                if (c == '\\' || c == '"' || c == '$' || c == '`') append('\\');
                append(c);
            }
            return;
        case '\'':
            append('\'');
            append(shellQuoted(quoted));
            append('\'');
            return;
        case '\\':
            // The backslash before the code takes the quote GLib's value starts with, and the
            // quote that ends it opens quoted text: so it is here too, around the value.
            append('\'');
            append(quoted);
            append('\'');
            return;
        default:
            // In a comment: it goes with the comment, up to a newline that would end it.
            for (char c : quoted)
                append(c == '\n' ? ' ' : c);
            return;
        }
    }
    const ShellSplitState& state() const { return state_; }
    const std::string& line() const { return line_; }

private:
    std::string line_;
    ShellSplitState state_;
};

// The local path a target names, when it names one.
std::optional<std::string> localPath(const std::string& target) {
    if (!target.starts_with('/')) return std::nullopt;
    return target;
}

} // namespace

std::optional<std::vector<std::string>> expandExec(const DesktopEntry& entry,
                                                   const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& targets) {
    const std::string_view exec = entry.exec;
    ExecLine line;
    std::size_t next = 0; // the first target not used yet
    bool argumentsPlaced = false;

    // The value GLib gives a target for a code: the target itself, or the folder or the name of
    // a local file; none for a code that wants a file and a target that is none.
    auto targetValue = [&](char code, const std::string& target) -> std::optional<std::string> {
        if (code == 'f' || code == 'F' || code == 'u' || code == 'U') return target;
        const auto path = localPath(target);
        if (!path) return std::nullopt;
        GString_ part(code == 'd' || code == 'D' ? g_path_get_dirname(path->c_str())
                                                 : g_path_get_basename(path->c_str()));
        return std::string(part.get());
    };
    auto placeArguments = [&] {
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (i) line.append(' ');
            line.value(arguments[i]);
        }
        argumentsPlaced = true;
    };

    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            line.append(exec[i]);
            continue;
        }
        const char code = exec[++i];
        switch (code) {
        case 'f':
        case 'u':
        case 'd':
        case 'n':
        case 'F':
        case 'U':
        case 'D':
        case 'N': {
            const bool list = code == 'F' || code == 'U' || code == 'D' || code == 'N';
            const bool fileOrURL = code == 'f' || code == 'u' || code == 'F' || code == 'U';
            // Our own arguments go before the targets of the first code that stands as a word
            // of its own; elsewhere they would become part of another word.
            const bool alone = line.state().quote() == 0 && !line.state().inWord() &&
                               (i + 1 == exec.size() || exec[i + 1] == ' ' || exec[i + 1] == '\t' ||
                                exec[i + 1] == '\n');
            if (fileOrURL && alone && !argumentsPlaced && !arguments.empty()) {
                placeArguments();
                if (next < targets.size()) line.append(' ');
            }
            while (next < targets.size()) {
                const auto v = targetValue(code, targets[next++]);
                if (v) line.value(*v);
                if (!list) break;
                if (next < targets.size() && v) line.append(' ');
            }
            break;
        }
        case 'i':
            if (!entry.icon.empty()) {
                line.append("--icon ");
                line.value(entry.icon);
            }
            break;
        case 'c':
            if (!entry.name.empty()) line.value(entry.name);
            break;
        case 'k': {
            // The file itself: a role's entry carries its role after the file's name.
            std::string_view file = entry.path;
            if (const auto role = file.find(".desktop#"); role != std::string_view::npos)
                file = file.substr(0, role + 8);
            if (!file.empty()) line.value(file);
            break;
        }
        case '%':
            line.append('%');
            break;
        default:
            break; // the deprecated codes and unknown ones stand for nothing
        }
    }
    if (!argumentsPlaced)
        for (const auto& a : arguments) {
            line.append(' ');
            line.value(a);
        }
    // Targets no code took go at the end, each a word of its own, as GLib adds one with %f.
    if (next == 0)
        for (const auto& t : targets) {
            line.append(' ');
            line.value(t);
        }

    gint argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(line.line().c_str(), &argc, &argv, nullptr)) return std::nullopt;
    std::vector<std::string> out(argv, argv + argc);
    g_strfreev(argv);
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace vantory
