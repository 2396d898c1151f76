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

// The program an Exec line starts, looking past "env VAR=value".
std::string programOf(const std::vector<std::string>& argv) {
    size_t i = 0;
    if (i < argv.size() && std::filesystem::path(argv[i]).filename() == "env") {
        ++i;
        while (i < argv.size() && argv[i].find('=') != std::string::npos)
            ++i;
    }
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

// One argument of an Exec line: literal text and field codes, each code marked by whether it
// stood inside quotes.
struct ExecPiece {
    std::string text;
    char code = 0;
    bool quoted = false;
};
using ExecArgument = std::vector<ExecPiece>;

// Splits an Exec line by the desktop-entry quoting rules (double quotes, in which a backslash
// escapes " ` $ and itself), also taking single quotes and backslashes outside quotes as a shell
// would, since entries use them. Field codes are kept apart from the text around them.
std::optional<std::vector<ExecArgument>> splitExec(std::string_view line) {
    std::vector<ExecArgument> args;
    ExecArgument current;
    bool inArgument = false;
    auto literal = [&](char c) {
        if (current.empty() || current.back().code) current.push_back({});
        current.back().text.push_back(c);
        inArgument = true;
    };
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '%' && i + 1 < line.size()) {
            current.push_back({{}, line[++i], quote != 0});
            inArgument = true;
        } else if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                literal(c);
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else if (c == '\\' && i + 1 < line.size() &&
                     std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos)
                literal(line[++i]);
            else
                literal(c);
        } else if (c == '"' || c == '\'') {
            quote = c;
            inArgument = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            literal(line[++i]);
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) args.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            literal(c);
        }
    }
    if (quote) return std::nullopt;
    if (inArgument) args.push_back(std::move(current));
    return args;
}

std::string shellQuoted(const std::string& text) {
    GString_ quoted(g_shell_quote(text.c_str()));
    return quoted.get();
}

} // namespace

std::optional<std::vector<std::string>> expandExec(const DesktopEntry& entry,
                                                   const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& targets) {
    const auto split = splitExec(entry.exec);
    if (!split || split->empty()) return std::nullopt;
    std::vector<std::string> out;
    bool placed = false;
    bool targetUsed = false;
    auto place = [&](bool all) {
        out.insert(out.end(), arguments.begin(), arguments.end());
        if (all)
            out.insert(out.end(), targets.begin(), targets.end());
        else if (!targets.empty())
            out.push_back(targets.front());
        placed = true;
    };
    for (const auto& arg : *split) {
        if (arg.size() == 1 && arg[0].code && !arg[0].quoted) {
            // A code standing alone: its values become arguments of their own.
            switch (const char code = arg[0].code) {
            case 'f':
            case 'u':
            case 'F':
            case 'U':
                if (!placed) place(code == 'F' || code == 'U');
                break;
            case 'c':
                out.push_back(entry.name);
                break;
            case 'k':
                out.push_back(entry.path);
                break;
            case '%':
                out.emplace_back("%");
                break;
            default:
                break; // %i (an icon pair), the deprecated codes and unknown ones
            }
            continue;
        }
        // A code inside a longer argument. Within quotes the argument is usually a shell's text
        // (sh -c "open %u"): its value goes in shell-quoted, so no target can become shell code,
        // the way GLib expands such lines.
        std::string expanded;
        for (const auto& piece : arg) {
            if (!piece.code) {
                expanded += piece.text;
                continue;
            }
            auto value = [&](const std::string& v) {
                expanded += piece.quoted ? shellQuoted(v) : v;
            };
            switch (piece.code) {
            case '%':
                expanded.push_back('%');
                break;
            case 'c':
                value(entry.name);
                break;
            case 'k':
                value(entry.path);
                break;
            case 'f':
            case 'u':
            case 'F':
            case 'U':
                targetUsed = true;
                if (targets.empty()) break;
                if (piece.quoted && (piece.code == 'F' || piece.code == 'U')) {
                    for (size_t t = 0; t < targets.size(); ++t)
                        expanded += (t ? " " : "") + shellQuoted(targets[t]);
                } else {
                    value(targets.front());
                }
                break;
            default:
                break;
            }
        }
        out.push_back(std::move(expanded));
    }
    if (out.empty()) return std::nullopt;
    if (!placed) {
        out.insert(out.end(), arguments.begin(), arguments.end());
        if (!targetUsed) out.insert(out.end(), targets.begin(), targets.end());
    }
    return out;
}

} // namespace vantory
