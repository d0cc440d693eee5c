// The open and save dialogs: the system's own, modal to the window.
#include "platform/desktop/window_parts.h"

#include "platform/desktop/file_filter.h"
#include "platform/user_dirs.h"

namespace korvex::window_parts {

using nlohmann::json;

namespace {

// Each filter carries its place in the page's list (plus one, so that 0 is "none").
constexpr const char* kFilterIndexKey = "korvex-filter-index";

// Held on the heap while the dialog is open: answer_dialog gets it as the signal's data, replies
// once and deletes it.
struct PendingDialog {
    BridgeReply reply;
    // The page asked for {path, filter} instead of the bare path.
    bool with_filter = false;
};

// The page's index of the filter left chosen in the dialog, or null when it cannot tell.
json chosen_filter(GtkFileChooser* chooser) {
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    if (!filter) return nullptr;
    // Filters are tagged with their place plus one, so a filter without the tag reads as 0 and is
    // reported as null; the page's third entry is stored as 3 and reported as 2.
    const auto index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(filter), kFilterIndexKey));
    return index > 0 ? json(index - 1) : json(nullptr);
}

void answer_dialog(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* done = static_cast<PendingDialog*>(data);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    json answer = nullptr;
    // A cancelled or closed dialog answers null, and so does an accepted one that gives no file
    // name.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            answer = done->with_filter ? json{{"path", name}, {"filter", chosen_filter(chooser)}}
                                       : json(name);
            g_free(name);
        }
    }
    // The reply is always ok, even for a cancel; the box and the reference taken by
    // gtk_file_chooser_native_new are then released, and the dialog is not touched again.
    done->reply({true, answer.dump()});
    delete done;
    g_object_unref(dialog);
}

}  // namespace

void run_file_dialog(WebWindow* w, const json& args, bool save, BridgeReply reply) {
    // A missing or non-string title falls back to the Portuguese default for the action.
    const std::string title = args.contains("title") && args["title"].is_string()
                                  ? args["title"].get<std::string>()
                                  : (save ? "Salvar" : "Abrir");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), GTK_WINDOW(w->window),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // For a save, GTK asks the user before an existing file is chosen for overwriting.
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (const auto it = args.find("filters"); it != args.end() && it->is_array()) {
        int index = 0;
        for (const auto& f : *it) {
            // The count goes up before the type check, so a skipped non-object entry still uses a
            // place: in ["x", {...}] the object gets 2 and is reported as 1, matching the page's
            // array.
            ++index;
            if (!f.is_object()) continue;
            GtkFileFilter* filter = gtk_file_filter_new();
            g_object_set_data(G_OBJECT(filter), kFilterIndexKey, GINT_TO_POINTER(index));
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
        // An existing folder only sets where the dialog starts; for a save, any other path gives
        // its folder (used only when it exists) and a suggested name, and for an open a non-empty
        // path is preselected.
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
    const auto wants_filter = args.find("with_filter");
    // The {path, filter} answer is given only when with_filter is the boolean true; any other
    // value keeps the bare path.
    auto* boxed = new PendingDialog{std::move(reply), wants_filter != args.end() &&
                                                          wants_filter->is_boolean() &&
                                                          wants_filter->get<bool>()};
    // The handler is connected before the dialog is shown, because the answer arrives only through
    // the response signal, after run_file_dialog has returned.
    g_signal_connect(dialog, "response", G_CALLBACK(answer_dialog), boxed);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace korvex::window_parts
