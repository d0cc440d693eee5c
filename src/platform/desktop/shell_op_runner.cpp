// The shell operations the page may call (the list is in shell_ops.h): the window, the
// clipboard and the folders here; the dialogs and the opener in their own files.
#include "platform/desktop/window_parts.h"

#include <stdexcept>

#include "platform/user_dirs.h"

namespace korvex::window_parts {

using nlohmann::json;

namespace {

// Maps the page's compass names to GDK edges. For any other name, ok turns false and the returned
// edge is only a placeholder.
GdkWindowEdge edge_of(std::string_view name, bool& ok) {
    ok = true;
    if (name == "n") return GDK_WINDOW_EDGE_NORTH;
    if (name == "s") return GDK_WINDOW_EDGE_SOUTH;
    if (name == "e") return GDK_WINDOW_EDGE_EAST;
    if (name == "w") return GDK_WINDOW_EDGE_WEST;
    if (name == "ne") return GDK_WINDOW_EDGE_NORTH_EAST;
    if (name == "nw") return GDK_WINDOW_EDGE_NORTH_WEST;
    if (name == "se") return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (name == "sw") return GDK_WINDOW_EDGE_SOUTH_WEST;
    ok = false;
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

}  // namespace

// Fetches a required string argument. A missing key or a non-string value throws invalid_argument
// naming the key, and the exception leaves run_shell_op without a reply from it.
std::string string_arg(const json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        throw std::invalid_argument(std::string("falta o texto `") + key + "`");
    return it->get<std::string>();
}

// Runs one operation by name. Branches that answer with a value, or that pass reply to
// asynchronous code, return early. Every other branch, and any unknown name, falls through to the
// single null answer at the end.
void run_shell_op(WebWindow* w, const std::string& cmd, const json& args, BridgeReply reply) {
    GtkWindow* window = GTK_WINDOW(w->window);
    if (cmd == "shell.window.minimize") {
        gtk_window_iconify(window);
    } else if (cmd == "shell.window.toggle_maximize") {
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
    } else if (cmd == "shell.window.is_maximized") {
        // The answer's second field is JSON text, hence the literals "true" and "false".
        return reply({true, gtk_window_is_maximized(window) ? "true" : "false"});
    } else if (cmd == "shell.window.show") {
        // A covered window is shown by uncovering it, not by a plain show.
        if (w->covered)
            uncover_window(w);
        else
            gtk_widget_show(w->window);
    } else if (cmd == "shell.window.set_focus") {
        gtk_window_present(window);
    } else if (cmd == "shell.window.close") {
        // The reply goes out before the close is requested.
        reply(null_answer());
        return request_close(w);
    } else if (cmd == "shell.window.destroy") {
        window_trace(w, "destroy requested by the page");
        reply(null_answer());
        request_app_exit(0);
        return;
    } else if (cmd == "shell.window.start_drag") {
        // A drag needs a recorded pointer press. With no button stored, the request does nothing
        // and is still answered with null.
        if (w->press.button)
            gtk_window_begin_move_drag(window, static_cast<gint>(w->press.button), w->press.x_root,
                                       w->press.y_root, w->press.time);
    } else if (cmd == "shell.window.start_resize") {
        bool ok = false;
        const GdkWindowEdge edge = edge_of(string_arg(args, "edge"), ok);
        if (!ok) return reply(error_answer("borda desconhecida"));
        if (w->press.button)
            gtk_window_begin_resize_drag(window, edge, static_cast<gint>(w->press.button),
                                         w->press.x_root, w->press.y_root, w->press.time);
    } else if (cmd == "shell.window.set_background") {
        auto channel = [&](const char* key) {
            const auto it = args.find(key);
            // Each channel must be an unsigned integer from 0 to 255: r = 255 gives 1.0, and 128
            // gives about 0.502.
            if (it == args.end() || !it->is_number_unsigned() || it->get<unsigned>() > 255)
                throw std::invalid_argument(std::string("cor inválida: ") + key);
            return it->get<unsigned>() / 255.0;
        };
        // Braced initialisation evaluates the channels left to right, so the first bad key in r,
        // g, b, a order is the one reported.
        const GdkRGBA colour{channel("r"), channel("g"), channel("b"), channel("a")};
        webkit_web_view_set_background_color(w->view, &colour);
        // The window too: it shows until the view's first frame after the window appears.
        gchar* css = gdk_rgba_to_string(&colour);
        const std::string rule = std::string("window { background-color: ") + css + "; }";
        g_free(css);
        gtk_css_provider_load_from_data(w->background, rule.c_str(), -1, nullptr);
    } else if (cmd == "shell.window.inner_size") {
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        // Reports device pixels: an 800×600 logical window at scale 2 answers 1600×1200.
        const int scale = gtk_widget_get_scale_factor(w->window);
        return reply({true, json{{"width", width * scale}, {"height", height * scale}}.dump()});
    } else if (cmd == "shell.clipboard.read_text") {
        // The reply moves to the heap because the clipboard answers later; the callback replies
        // and then deletes it.
        auto* boxed = new BridgeReply(std::move(reply));
        gtk_clipboard_request_text(
            gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
            +[](GtkClipboard*, const gchar* text, gpointer data) {
                auto* done = static_cast<BridgeReply*>(data);
                (*done)({true, json(text ? text : "").dump()});
                delete done;
            },
            boxed);
        return;
    } else if (cmd == "shell.clipboard.write_text") {
        const std::string text = string_arg(args, "text");
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
        // Asks the clipboard manager to keep the text once this program no longer owns the
        // clipboard.
        gtk_clipboard_store(clipboard);
    } else if (cmd == "shell.dialog.open" || cmd == "shell.dialog.save") {
        return run_file_dialog(w, args, cmd == "shell.dialog.save", std::move(reply));
    } else if (cmd == "shell.opener.open_url" || cmd == "shell.opener.open_path" ||
               cmd == "shell.opener.reveal") {
        return run_opener_op(w, cmd, args, std::move(reply));
    } else if (cmd == "shell.path.documents") {
        const auto dir = documents_dir();
        if (!dir) return reply(error_answer("pasta Documentos não encontrada"));
        return reply({true, json(*dir).dump()});
    } else if (cmd == "shell.path.absolute") {
        return reply({true, json(absolute_user_path(string_arg(args, "path"))).dump()});
    }
    // Commands that act without a value, and names with no branch here, are answered with null.
    reply(null_answer());
}

}  // namespace korvex::window_parts
