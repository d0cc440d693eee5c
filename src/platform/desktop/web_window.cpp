// The window itself: made with its view and signals, placed and shown once the page is
// ready, brought forward by a second launch, and ended with the main loop.
#include "platform/desktop/web_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include <atomic>
#include <utility>

#include "platform/desktop/gl_renderer.h"
#include "platform/desktop/window_parts.h"

namespace korvex {

using nlohmann::json;

namespace {

// Set when the window is made and cleared on the main thread just before the loop is told to quit;
// request_app_exit reads it from any thread.
std::atomic<bool> g_loop_running{false};
// The code of the latest accepted exit request, read once the main loop has returned.
std::atomic<int> g_exit_code{0};

// ---- window events ---------------------------------------------------------------------

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    // GTK reports the size in logical units, so it is scaled to device pixels: 1280 x 800 at scale
    // 2 is sent as 2560 x 1600.
    auto* w = static_cast<WebWindow*>(data);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    const int scale = gtk_widget_get_scale_factor(widget);
    width *= scale;
    height *= scale;
    // Moves also raise configure events; only a change of size reaches the page.
    if (width != w->last_width || height != w->last_height) {
        w->last_width = width;
        w->last_height = height;
        window_parts::queue_event(
            w, {"window:resized", json{{"width", width}, {"height", height}}.dump()});
    }
    // FALSE lets GTK's own handling of the event go on.
    return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    // Double and triple clicks come as other event types, so they leave the last single press in
    // place.
    if (event->type == GDK_BUTTON_PRESS) {
        w->press.button = event->button;
        w->press.x_root = static_cast<gint>(event->x_root);
        w->press.y_root = static_cast<gint>(event->y_root);
        w->press.time = event->time;
    }
    return FALSE;  // the page gets the press as well
}

GdkPixbuf* pixbuf_from_png(std::span<const unsigned char> png) {
    if (png.empty()) return nullptr;
    // No destroy function is given, so the stream reads the caller's bytes without owning them;
    // they must live until the pixbuf is decoded, which happens before the stream is released.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
    // With no error argument, bad data just gives null, and the window keeps no icon.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_object_unref(stream);
    return pixbuf;
}

}  // namespace

// Removes both variables from this process's environment, so processes started after the call do
// not inherit them.
void drop_inspector_server_settings() {
    ::unsetenv("WEBKIT_INSPECTOR_SERVER");
    ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

WebWindow* create_web_window(const WebWindowConfig& config, WebWindowHandlers handlers) {
    // Owned by the caller until destroy_web_window. It is the data pointer of the scheme handler
    // and of every signal connected below.
    auto* w = new WebWindow{};
    w->config = config;
    w->handlers = std::move(handlers);

    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", config.data_dir.c_str(),
                                        "base-cache-directory", config.cache_dir.c_str(), nullptr);
    w->context = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the data manager.
    g_object_unref(data);
    webkit_web_context_set_cache_model(w->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // w is the handler's data without a destroy function, so w must outlive the context;
    // destroy_web_window releases the context before deleting w.
    webkit_web_context_register_uri_scheme(w->context, window_parts::kScheme,
                                           window_parts::serve_page_file, w, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(w->context);
    // Pages from the program's scheme are treated as a secure origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, window_parts::kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::korvex",
                     G_CALLBACK(window_parts::on_request), w);
    // Pairs with the detailed signal connected above: messages the page posts to "korvex" reach
    // on_request, which can reply.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvex",
                                                                           nullptr);
    // The token goes into the content manager before the view is made with it, so the page has it
    // from its first load.
    w->bridge_token = window_parts::new_bridge_token();
    window_parts::give_page_the_token(content, w->bridge_token);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", config.developer_tools ? TRUE : FALSE,
        "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls",
        FALSE, "allow-universal-access-from-file-urls", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, "enable-page-cache", FALSE, nullptr);
    // OpenGL drawn by the processor composites every frame over the whole window (the
    // "Sistema" panel alone then costs a tenth of a processor, a scroll of the table seconds
    // of it); without GL the page looks the same and only what changed is drawn again.
    const std::string renderer = display_gl_renderer();
    // Only a software renderer turns GL off; the check runs once, when the window is made.
    if (is_software_renderer(renderer)) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        window_parts::window_trace(
            w, "software OpenGL (" + renderer + "): the page is drawn without GL");
    }

    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", w->context,
                                           "user-content-manager", content, "settings", settings,
                                           nullptr));
    // The view holds its own references to settings and content, so these are released here.
    g_object_unref(settings);
    g_object_unref(content);

    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w->window);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_default_size(window, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    // Only the minimum size is set; the window can grow without limit.
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (GdkPixbuf* icon = pixbuf_from_png(config.icon_png)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
    // The provider is kept on w and added at application priority, so rules put into it later
    // override the theme.
    w->background = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(w->window),
                                   GTK_STYLE_PROVIDER(w->background),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    gtk_widget_show(GTK_WIDGET(w->view));  // the window itself stays hidden
    // Files dropped on the window are not the shell's to open.
    gtk_drag_dest_unset(GTK_WIDGET(w->view));

    g_signal_connect(w->window, "delete-event", G_CALLBACK(window_parts::on_delete), w);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w);
    g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_button_press), w);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(window_parts::on_decide_policy), w);
    g_signal_connect(w->view, "create", G_CALLBACK(window_parts::on_create), w);
    g_signal_connect(w->view, "context-menu", G_CALLBACK(window_parts::on_context_menu), w);
    g_signal_connect(w->view, "web-process-terminated",
                     G_CALLBACK(window_parts::on_web_process_terminated), w);

    // Set before the first load, so an exit can be requested as soon as the page runs.
    g_loop_running.store(true);
    webkit_web_view_load_uri(w->view, "korvex://app/index.html");
    window_parts::window_trace(w, "window created");
    return w;
}

void show_ready_window(WebWindow* w, std::function<void()> on_screen) {
    // Runs on the GTK main thread, whichever thread asked.
    window_parts::on_main_thread([w, on_screen = std::move(on_screen)]() mutable {
        GtkWindow* window = GTK_WINDOW(w->window);
        if (!gtk_window_is_maximized(window)) {
            // Realizing gives the window a GDK window, which the monitor lookup needs. The monitor
            // falls back to the primary one, then to the first.
            gtk_widget_realize(w->window);
            GdkDisplay* display = gtk_widget_get_display(w->window);
            GdkMonitor* monitor =
                gdk_display_get_monitor_at_window(display, gtk_widget_get_window(w->window));
            if (!monitor) monitor = gdk_display_get_primary_monitor(display);
            if (!monitor) monitor = gdk_display_get_monitor(display, 0);
            if (monitor) {
                GdkRectangle area{};
                gdk_monitor_get_workarea(monitor, &area);
                int cw = 0, ch = 0;
                gtk_window_get_size(window, &cw, &ch);
                // A work area smaller than the window leaves it where it is. Where the
                // display server does not let programs place windows, the move is a no-op.
                if (area.width >= cw && area.height >= ch)
                    gtk_window_move(window, area.x + (area.width - cw) / 2,
                                    area.y + (area.height - ch) / 2);
            }
        }
        gtk_widget_realize(w->window);
        // Stored before the check below, so when map_window_covered takes over, the callback stays
        // on w for later.
        w->on_screen = std::move(on_screen);
        if (window_parts::map_window_covered(w)) return;
        gtk_widget_show(w->window);
        gtk_window_present(window);
        window_parts::window_trace(w, "window shown");
        // std::exchange empties the slot before the call, so the callback runs at most once from
        // here.
        if (auto shown = std::exchange(w->on_screen, {})) shown();
    });
}

void bring_forward(WebWindow* w) {
    GtkWindow* window = GTK_WINDOW(w->window);
    // Showing, then de-iconifying, then presenting brings up a window that is hidden, minimised or
    // behind others.
    gtk_widget_show(w->window);
    gtk_window_deiconify(window);
    gtk_window_present(window);
    window_parts::window_trace(w, "window brought forward");
}

bool request_app_exit(int code) {
    // False before the window exists and after the quit has run on the main thread; until then a
    // later call overwrites the code.
    if (!g_loop_running.load()) return false;
    g_exit_code.store(code);
    window_parts::on_main_thread([] {
        g_loop_running.store(false);
        gtk_main_quit();
    });
    return true;
}

int requested_exit_code() {
    return g_exit_code.load();
}

void destroy_web_window(WebWindow* w) {
    // Pending timers are removed first, so none fires after w is deleted.
    if (w->close_timer) g_source_remove(w->close_timer);
    if (w->reveal_timer) g_source_remove(w->reveal_timer);
    gtk_widget_destroy(w->window);
    g_object_unref(w->context);
    // Let the web and network processes hear that the view is gone (local storage is
    // written by the network process).
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    delete w;
}

}  // namespace korvex
