/*
 * Builds a file URI for the item and asks the file manager on the session bus to show it; when
 * that call fails, the parent folder's URI goes to openFolder instead. reveal queues this work on
 * the scheduler, while showOrOpen does it on the calling thread. The helpers turn a failure into
 * an empty string or false and free the GError, so its reason is not passed on.
 */
#include "linux/FreedesktopFileReveal.h"

#include <gio/gio.h>

#include <memory>

namespace vantory {

namespace {

constexpr int showItemsTimeoutMs = 3000;

std::string fileURI(const std::filesystem::path& path) {
    GError* error = nullptr;
    // g_filename_to_uri accepts only absolute paths, so a relative item yields the empty string.
    char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return {};
    }
    std::string out = uri;
    g_free(uri);
    return out;
}

bool showItems(const std::string& uri) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    const char* uris[] = {uri.c_str(), nullptr};
    // "^as" reads uris up to the null entry, and the call consumes the floating GVariant.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, showItemsTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

bool openWithDefaultHandler(const std::string& uri) {
    GError* error = nullptr;
    bool ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    g_clear_error(&error);
    return ok;
}

} // namespace

FreedesktopFileReveal::FreedesktopFileReveal(Scheduler& scheduler, OpenFolder openFolder)
    : scheduler_(scheduler), openFolder_(std::move(openFolder)) {
    if (!openFolder_) openFolder_ = openWithDefaultHandler;
}

void FreedesktopFileReveal::reveal(const std::filesystem::path& item) {
    // Captures copies instead of this, so the queued work does not need the object to still exist.
    scheduler_.background([item, openFolder = openFolder_] {
        showOrOpen(item, openFolder);
        return std::function<void()>([] {});
    });
}

bool FreedesktopFileReveal::showOrOpen(const std::filesystem::path& item,
                                       const OpenFolder& openFolder) {
    auto uri = fileURI(item);
    if (uri.empty()) return false;
    if (showItems(uri)) return true;
    auto folder = fileURI(item.parent_path());
    return !folder.empty() && openFolder(folder);
}

} // namespace vantory
