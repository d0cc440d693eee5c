// The opener: addresses, and the files this run exported, opened by the system's default
// application or shown in the file manager.
#include "platform/desktop/window_parts.h"

#include <memory>

#include "platform/desktop/opener_error.h"
#include "platform/desktop/opener_rule.h"
#include "platform/user_dirs.h"

namespace korvex::window_parts {

using nlohmann::json;

void open_uri_in_system(const std::string& uri) {
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
}

namespace {

static_assert(kIoErrorNotFound == G_IO_ERROR_NOT_FOUND);
static_assert(kIoErrorPermissionDenied == G_IO_ERROR_PERMISSION_DENIED);
static_assert(kIoErrorNotSupported == G_IO_ERROR_NOT_SUPPORTED);

// GIO's failure in the page's words.
std::string failure_text(const GError* error, bool address) {
    if (!error) return open_failure_text(std::nullopt, "", address);
    const std::optional<int> io_code =
        error->domain == G_IO_ERROR ? std::optional<int>(error->code) : std::nullopt;
    return open_failure_text(io_code, error->message ? error->message : "", address);
}

struct PendingOpen {
    BridgeReply reply;
    bool address = false;
};

// Opens uri with its default application and answers once the launch has ended, with its own
// result: a file that no application opens is reported, not passed off as opened.
void open_uri_answering(const std::string& uri, bool address, BridgeReply reply) {
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<PendingOpen> done(static_cast<PendingOpen*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                done->reply(null_answer());
            } else {
                done->reply(error_answer(failure_text(error, done->address)));
                g_clear_error(&error);
            }
        },
        new PendingOpen{std::move(reply), address});
}

void reveal_in_folder(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    GFile* parent = g_file_get_parent(file);
    gchar* parent_uri = parent ? g_file_get_uri(parent) : nullptr;
    // The file manager's own "show this item"; when there is none, the folder opens.
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool shown = false;
    if (bus) {
        GVariant* result = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        shown = result != nullptr;
        if (result) g_variant_unref(result);
        g_object_unref(bus);
    } else {
        g_variant_builder_clear(&items);
    }
    if (!shown && parent_uri) open_uri_in_system(parent_uri);
    g_free(parent_uri);
    if (parent) g_object_unref(parent);
    g_free(uri);
    g_object_unref(file);
}

}  // namespace

void run_opener_op(WebWindow* w, const std::string& cmd, const json& args, BridgeReply reply) {
    if (cmd == "shell.opener.open_url") {
        const std::string url = string_arg(args, "url");
        if (!opener_url_allowed(url)) return reply(error_answer("endereço não permitido: " + url));
        return open_uri_answering(url, true, std::move(reply));
    }
    const std::string given = string_arg(args, "path");
    // The file the export wrote for that text: "~/" and a relative path are taken as the
    // export takes them.
    const std::string path = absolute_user_path(given);
    if (!w->config.exported || !was_exported(*w->config.exported, path))
        return reply(error_answer("arquivo não permitido: " + given));
    if (cmd == "shell.opener.reveal") {
        reveal_in_folder(normal_path(path));
        return reply(null_answer());
    }
    GFile* file = g_file_new_for_path(normal_path(path).c_str());
    gchar* uri = g_file_get_uri(file);
    const std::string target = uri;
    g_free(uri);
    g_object_unref(file);
    open_uri_answering(target, false, std::move(reply));
}

}  // namespace korvex::window_parts
