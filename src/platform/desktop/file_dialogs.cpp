// The open and save dialogs: the system's own, modal to the window.
#include "platform/desktop/window_parts.h"

#include "platform/desktop/file_filter.h"
#include "platform/user_dirs.h"

namespace korvex::window_parts {

using nlohmann::json;

void run_file_dialog(WebWindow* w, const json& args, bool save, BridgeReply reply) {
    const std::string title = args.contains("title") && args["title"].is_string()
                                  ? args["title"].get<std::string>()
                                  : (save ? "Salvar" : "Abrir");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), GTK_WINDOW(w->window),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (const auto it = args.find("filters"); it != args.end() && it->is_array()) {
        for (const auto& f : *it) {
            if (!f.is_object()) continue;
            GtkFileFilter* filter = gtk_file_filter_new();
            if (f.contains("name") && f["name"].is_string())
                gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
            if (f.contains("extensions") && f["extensions"].is_array())
                for (const auto& ext : f["extensions"])
                    if (ext.is_string())
                        gtk_file_filter_add_pattern(
                            filter, extension_pattern(ext.get<std::string>()).c_str());
            gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
        }
    }
    if (const auto it = args.find("default_path"); it != args.end() && it->is_string()) {
        const std::string path = expand_user_path(it->get<std::string>());
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else if (save) {
            gchar* dir = g_path_get_dirname(path.c_str());
            gchar* base = g_path_get_basename(path.c_str());
            if (g_file_test(dir, G_FILE_TEST_IS_DIR))
                gtk_file_chooser_set_current_folder(chooser, dir);
            gtk_file_chooser_set_current_name(chooser, base);
            g_free(dir);
            g_free(base);
        } else if (!path.empty()) {
            gtk_file_chooser_set_filename(chooser, path.c_str());
        }
    }
    auto* boxed = new BridgeReply(std::move(reply));
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         auto* done = static_cast<BridgeReply*>(data);
                         json answer = nullptr;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                             if (name) answer = name;
                             g_free(name);
                         }
                         (*done)({true, answer.dump()});
                         delete done;
                         g_object_unref(d);
                     }),
                     boxed);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace korvex::window_parts
